#include "platform/linux/trust_store_certificates.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/posix/scoped_fd.h"
#include "platform/scoped_resource.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

namespace {

// The location numbers Windows reports, in bits 16 to 23 of a location's flags.
constexpr std::uint32_t kCurrentUserFlags = 1u << 16;
constexpr std::uint32_t kLocalMachineFlags = 2u << 16;

using posix::ScopedFd;
using ScopedX509 = ScopedResource<X509*, FreedBy<X509*, &X509_free>>;
using ScopedX509Store = ScopedResource<X509_STORE*, FreedBy<X509_STORE*, &X509_STORE_free>>;
using ScopedX509StoreContext =
    ScopedResource<X509_STORE_CTX*, FreedBy<X509_STORE_CTX*, &X509_STORE_CTX_free>>;
// A chain of BIOs goes as a whole.
using ScopedBio = ScopedResource<BIO*, FreedBy<BIO*, &BIO_free_all>>;

struct TrustStorePaths {
  std::string file;
  std::vector<std::string> directories;
};

std::string EnvironmentOr(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return value ? value : fallback;
}

// Where OpenSSL looks by default; the directory variable holds a list, as OpenSSL reads it.
TrustStorePaths DefaultTrustStorePaths() {
  TrustStorePaths paths;
  paths.file = EnvironmentOr(X509_get_default_cert_file_env(), X509_get_default_cert_file());
  const std::string list =
      EnvironmentOr(X509_get_default_cert_dir_env(), X509_get_default_cert_dir());
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(':', start), list.size());
    if (end > start) {
      paths.directories.push_back(list.substr(start, end - start));
    }
    start = end + 1;
  }
  return paths;
}

// The names OpenSSL's directory lookup reads: eight lower-case hex digits, a dot, a number.
bool IsSubjectHashName(std::string_view name) {
  if (name.size() < 10 || name[8] != '.') {
    return false;
  }
  const auto is_hex = [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
  };
  const auto is_digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  return std::all_of(name.begin(), name.begin() + 8, is_hex) &&
         std::all_of(name.begin() + 9, name.end(), is_digit);
}

// A regular file opened for reading, or nothing for anything else: opening a FIFO waits for a
// writer and a device may never end, and either would hold the JavaScript thread. The open
// itself does not wait, and the type is that of the opened descriptor, so nothing can swap the
// file between the check and the read.
ScopedBio OpenRegularFile(const std::string& path) {
  ScopedFd descriptor(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!descriptor.is_valid()) {
    return ScopedBio();
  }
  ScopedBio file(BIO_new_fd(descriptor.get(), BIO_CLOSE));
  if (!file.is_valid()) {
    return ScopedBio();
  }
  // The file's BIO closes the descriptor from here on.
  const int fd = descriptor.release();
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    return ScopedBio();
  }
  // PEM is read a line at a time; the buffer saves a system call per byte.
  ScopedBio buffered(BIO_new(BIO_f_buffer()));
  if (!buffered.is_valid()) {
    return ScopedBio();
  }
  BIO_push(buffered.get(), file.release());
  return buffered;
}

struct TrustedCertificate {
  ScopedX509 certificate;
  std::string der;
};

// What one opened store holds: its certificates and the chain engine they are checked with.
struct StoreContents {
  std::vector<TrustedCertificate> certificates;
  ScopedX509Store engine;
};

std::vector<std::string> SubjectHashFiles(const std::string& directory) {
  std::vector<std::string> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
       it.increment(error)) {
    if (IsSubjectHashName(it->path().filename().string())) {
      files.push_back(it->path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The bundle and the directory (hash links and named links alike) repeat certificates, so each
// block is compared by its DER bytes first and decoded only when it is new: decoding is the
// expensive step.
class TrustStoreReader {
 public:
  explicit TrustStoreReader(StoreContents& contents) : contents_(contents) {}

  void ReadPemFile(const std::string& path) {
    ScopedBio bio = OpenRegularFile(path);
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    while (bio.is_valid() && PEM_read_bio(bio.get(), &name, &header, &data, &length) == 1) {
      Add(name, data, length);
      OPENSSL_free(name);
      OPENSSL_free(header);
      OPENSSL_free(data);
    }
    // The end of the file, or a missing file, is reported as an error; neither matters here.
    ERR_clear_error();
  }

 private:
  void Add(std::string_view label, const unsigned char* data, long length) {
    // A trusted-certificate block carries trust settings after the certificate itself.
    const bool trusted_form = label == PEM_STRING_X509_TRUSTED;
    if (!trusted_form && label != PEM_STRING_X509 && label != PEM_STRING_X509_OLD) {
      return;
    }
    std::string der(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    if (!trusted_form && seen_.count(der)) {
      return;
    }
    const unsigned char* cursor = data;
    ScopedX509 certificate(trusted_form ? d2i_X509_AUX(nullptr, &cursor, length)
                                        : d2i_X509(nullptr, &cursor, length));
    if (!certificate.is_valid()) {
      return;
    }
    if (trusted_form) {
      der = DerOf(certificate.get());
    }
    if (der.empty() || !seen_.insert(der).second) {
      return;
    }
    contents_.certificates.push_back({std::move(certificate), std::move(der)});
  }

  static std::string DerOf(X509* certificate) {
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate, &der);
    if (length <= 0) {
      return std::string();
    }
    std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return bytes;
  }

  StoreContents& contents_;
  std::set<std::string> seen_;
};

// The chain engine trusts exactly the certificates read: the bundle and every file that
// OpenSSL's directory lookup could reach. A root's own signature is checked too, as the
// Windows chain engine does: OpenSSL takes a trusted self-signed certificate on trust alone.
ScopedX509Store NewChainEngine(const std::vector<TrustedCertificate>& certificates) {
  ScopedX509Store engine(X509_STORE_new());
  if (!engine.is_valid() ||
      X509_STORE_set_flags(engine.get(), X509_V_FLAG_CHECK_SS_SIGNATURE) != 1) {
    return ScopedX509Store();
  }
  for (const TrustedCertificate& entry : certificates) {
    X509_STORE_add_cert(engine.get(), entry.certificate.get());
  }
  ERR_clear_error();
  return engine;
}

std::shared_ptr<StoreContents> ReadTrustStore() {
  auto contents = std::make_shared<StoreContents>();
  const TrustStorePaths paths = DefaultTrustStorePaths();
  TrustStoreReader reader(*contents);
  reader.ReadPemFile(paths.file);
  for (const std::string& directory : paths.directories) {
    for (const std::string& file : SubjectHashFiles(directory)) {
      reader.ReadPemFile(file);
    }
  }
  contents->engine = NewChainEngine(contents->certificates);
  return contents;
}

class VerifiedChain final : public CertificateChain {
 public:
  explicit VerifiedChain(std::uint32_t error) : error_(error) {}
  std::uint32_t VerifyBasePolicy() const override { return error_; }

 private:
  std::uint32_t error_;
};

class TrustedStoreCertificate final : public Certificate {
 public:
  TrustedStoreCertificate(std::shared_ptr<const StoreContents> contents, std::size_t index)
      : contents_(std::move(contents)), index_(index) {}
  std::size_t index() const { return index_; }

  ByteView EncodedBytes() const override {
    const std::string& der = entry().der;
    return {reinterpret_cast<const std::uint8_t*>(der.data()), der.size()};
  }

  std::optional<std::string> GetSimpleDisplayName() const override {
    const X509_NAME* subject = X509_get_subject_name(entry().certificate.get());
    char name[256];
    if (!subject || !X509_NAME_oneline(subject, name, sizeof name)) {
      return std::nullopt;
    }
    return std::string(name);
  }

  // OpenSSL builds and verifies in one step; the chain carries the verdict to the policy check.
  std::unique_ptr<CertificateChain> GetChain() const override {
    ScopedX509StoreContext context(X509_STORE_CTX_new());
    if (!context.is_valid() || !contents_->engine.is_valid() ||
        X509_STORE_CTX_init(context.get(), contents_->engine.get(), entry().certificate.get(),
                            nullptr) != 1) {
      ERR_clear_error();
      return nullptr;
    }
    std::uint32_t error = 0;
    if (X509_verify_cert(context.get()) != 1) {
      const int reason = X509_STORE_CTX_get_error(context.get());
      error = reason != X509_V_OK ? static_cast<std::uint32_t>(reason) : X509_V_ERR_UNSPECIFIED;
    }
    ERR_clear_error();
    return std::make_unique<VerifiedChain>(error);
  }

 private:
  const TrustedCertificate& entry() const { return contents_->certificates[index_]; }

  std::shared_ptr<const StoreContents> contents_;
  std::size_t index_;
};

class TrustStore final : public CertificateStore {
 public:
  explicit TrustStore(std::shared_ptr<const StoreContents> contents)
      : contents_(std::move(contents)) {}

  std::unique_ptr<Certificate> EnumCertificates(std::unique_ptr<Certificate> previous) override {
    const std::size_t next =
        previous ? static_cast<const TrustedStoreCertificate&>(*previous).index() + 1 : 0;
    previous.reset();
    if (next >= contents_->certificates.size()) {
      return nullptr;
    }
    return std::make_unique<TrustedStoreCertificate>(contents_, next);
  }

  bool Close() override {
    contents_.reset();
    return true;
  }

 private:
  std::shared_ptr<const StoreContents> contents_;
};

bool EqualsIgnoringAsciiCase(const std::u16string& text, std::string_view ascii) {
  return text.size() == ascii.size() &&
         std::equal(text.begin(), text.end(), ascii.begin(), [](char16_t a, char b) {
           return a < 0x80 && std::tolower(static_cast<unsigned char>(a)) ==
                                  std::tolower(static_cast<unsigned char>(b));
         });
}

constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----\r\n";
constexpr std::string_view kEnd = "-----END CERTIFICATE-----\r\n";
constexpr std::size_t kBytesPerLine = 48;  // 64 Base64 characters

std::size_t PemLength(std::size_t bytes) {
  const std::size_t full_lines = bytes / kBytesPerLine;
  const std::size_t rest = bytes % kBytesPerLine;
  const std::size_t body = full_lines * (64 + 2) + (rest ? 4 * ((rest + 2) / 3) + 2 : 0);
  return kBegin.size() + body + kEnd.size();
}

}  // namespace

bool TrustStoreCertificates::EnumSystemStoreLocation(std::uint32_t, const LocationVisitor& visit) {
  if (visit(u"CurrentUser", kCurrentUserFlags)) {
    visit(u"LocalMachine", kLocalMachineFlags);
  }
  return true;
}

bool TrustStoreCertificates::EnumSystemStore(std::uint32_t flags, const StoreVisitor& visit) {
  if (flags == kLocalMachineFlags) {
    visit(u"ROOT");
    return true;
  }
  return flags == kCurrentUserFlags;
}

std::unique_ptr<CertificateStore> TrustStoreCertificates::OpenSystemStore(
    const std::u16string& name) {
  // Store names are not case-sensitive on Windows.
  if (EqualsIgnoringAsciiCase(name, "ROOT")) {
    return std::make_unique<TrustStore>(ReadTrustStore());
  }
  return std::make_unique<TrustStore>(std::make_shared<StoreContents>());
}

bool TrustStoreCertificates::BinaryToBase64Header(ByteView bytes, char* buffer,
                                                  std::uint32_t* length) {
  const std::size_t text_length = PemLength(bytes.size);
  if (text_length >= UINT32_MAX) {
    return false;
  }
  // As on Windows: the size to allocate counts the terminator, the text written does not.
  if (!buffer) {
    *length = static_cast<std::uint32_t>(text_length + 1);
    return true;
  }
  if (*length < text_length + 1) {
    return false;
  }
  char* out = buffer;
  out = std::copy(kBegin.begin(), kBegin.end(), out);
  for (std::size_t at = 0; at < bytes.size; at += kBytesPerLine) {
    const std::size_t chunk = std::min(kBytesPerLine, bytes.size - at);
    out += EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out), bytes.data + at,
                           static_cast<int>(chunk));
    *out++ = '\r';
    *out++ = '\n';
  }
  out = std::copy(kEnd.begin(), kEnd.end(), out);
  *out = '\0';
  *length = static_cast<std::uint32_t>(text_length);
  return true;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
