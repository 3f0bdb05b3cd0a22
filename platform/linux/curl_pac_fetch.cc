/*
 * Fetches a script in one blocking libcurl transfer with a handle of its own. The options are set
 * first; while the transfer runs, its callbacks gather the body and the freshness in a Transfer on
 * the caller's stack. The outcome is judged afterwards: size, then libcurl's code, then the HTTP
 * status. Failures come back as results with a message.
 */
#include "platform/linux/curl_pac_fetch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/linux/curl_library.h"
#include "platform/posix/cache_control.h"
#include "platform/scoped_resource.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

namespace {

using posix::kMaxPacScriptBytes;
using posix::PacFetchResult;

constexpr long kConnectDeadlineMs = 5000;
// Connecting counts towards the total: a connection that takes 4 s leaves 6 s for the rest.
constexpr long kTotalDeadlineMs = 10000;
constexpr long kMaxRedirects = 5;
constexpr char kProtocols[] = "http,https";
constexpr char kNoCurl[] =
    "PAC scripts over http: and https: need libcurl (libcurl.so.4), which could not be loaded";

struct EasyTraits {
  // Cleanup is reached through the run-time table as well, so the handle's traits must carry it.
  const CurlLibrary* curl = nullptr;
  static CURL* InvalidValue() { return nullptr; }
  void Free(CURL* easy) const { curl->easy_cleanup(easy); }
};
using Easy = ScopedResource<CURL*, EasyTraits>;

struct Transfer {
  std::string body;
  bool too_large = false;
  std::optional<std::chrono::seconds> max_age;
};

size_t OnBody(char* data, size_t size, size_t count, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  const size_t bytes = size * count;
  // A body of exactly the limit passes and one byte more ends the transfer. The count is needed
  // beside CURLOPT_MAXFILESIZE_LARGE because a server need not announce a length.
  if (transfer->body.size() + bytes > kMaxPacScriptBytes) {
    transfer->too_large = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  transfer->body.append(data, bytes);
  return bytes;
}

// Each response's headers arrive in turn (a redirect's first): only the last one's count.
size_t OnHeader(char* data, size_t size, size_t count, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  const std::string_view line(data, size * count);
  constexpr std::string_view kName = "cache-control:";
  // A status line opens a new response, so the age taken from a redirect is dropped here.
  if (line.compare(0, 5, "HTTP/") == 0) {
    transfer->max_age.reset();
  } else if (line.size() > kName.size() &&
             strncasecmp(line.data(), kName.data(), kName.size()) == 0) {
    std::string_view value = line.substr(kName.size());
    // The line comes with its line ending and no terminating null: "Cache-Control: max-age=60"
    // followed by CRLF gives " max-age=60", leading space included.
    value = value.substr(0, value.find_first_of("\r\n"));
    // With several such headers in one response, the last that yields an age wins; one that yields
    // none leaves the earlier age in place.
    if (const auto age = posix::FreshnessOf(value)) transfer->max_age = age;
  }
  // Any other count would make libcurl abort the transfer.
  return size * count;
}

// The protocol limits by name where libcurl knows them (7.85 on), else by the older bit mask.
bool LimitProtocols(const CurlLibrary& curl, CURL* easy) {
  // The first call doubles as the probe: a libcurl that does not know the option returns an error
  // and the mask is used. Redirects have a limit of their own, which must be set as well.
  if (curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kProtocols) == CURLE_OK) {
    return curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols) == CURLE_OK;
  }
  const long mask = CURLPROTO_HTTP | CURLPROTO_HTTPS;
  return curl.easy_setopt(easy, CURLOPT_PROTOCOLS, mask) == CURLE_OK &&
         curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS, mask) == CURLE_OK;
}

bool Configure(const CurlLibrary& curl, CURL* easy, const std::string& url, Transfer& transfer) {
  // easy_setopt is variadic and converts nothing, so each value must already have the type its
  // option expects: hence 1L rather than 1, the long constants and the cast to curl_off_t.
  const auto set = [&](CURLoption option, auto value) {
    return curl.easy_setopt(easy, option, value) == CURLE_OK;
  };
  // The chain stops at the first option refused, and the transfer is then not started. NOSIGNAL
  // keeps libcurl from using signals for its timeouts, which would not suit a process with several
  // threads. VERIFYHOST 2 requires the certificate to match the host name.
  bool ok = LimitProtocols(curl, easy) && set(CURLOPT_URL, url.c_str()) &&
            // Directly, whatever the proxy variables say: the script is what names the proxy.
            set(CURLOPT_PROXY, "") && set(CURLOPT_NOPROXY, "*") && set(CURLOPT_NOSIGNAL, 1L) &&
            set(CURLOPT_CONNECTTIMEOUT_MS, kConnectDeadlineMs) &&
            set(CURLOPT_TIMEOUT_MS, kTotalDeadlineMs) && set(CURLOPT_FOLLOWLOCATION, 1L) &&
            set(CURLOPT_MAXREDIRS, kMaxRedirects) && set(CURLOPT_SSL_VERIFYPEER, 1L) &&
            set(CURLOPT_SSL_VERIFYHOST, 2L) &&
            set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxPacScriptBytes)) &&
            set(CURLOPT_WRITEFUNCTION, &OnBody) && set(CURLOPT_WRITEDATA, &transfer) &&
            set(CURLOPT_HEADERFUNCTION, &OnHeader) && set(CURLOPT_HEADERDATA, &transfer);
  // OpenSSL's own variables, which libcurl does not read: the store the rest of the library
  // reads too.
  if (const char* file = std::getenv("SSL_CERT_FILE"); ok && file != nullptr && *file != '\0') {
    // An empty variable counts as unset and leaves libcurl's default in place.
    ok = set(CURLOPT_CAINFO, file);
  }
  if (const char* directory = std::getenv("SSL_CERT_DIR");
      ok && directory != nullptr && *directory != '\0') {
    ok = set(CURLOPT_CAPATH, directory);
  }
  return ok;
}

}  // namespace

PacFetchResult FetchPacOverHttp(const std::string& url) {
  const CurlLibrary* curl = LoadedCurl();
  if (curl == nullptr) {
    // Said once: the calls themselves only fail, as WinHTTP's do when a script cannot be had.
    static const bool reported = std::fprintf(stderr, "proxy-resolver: %s\n", kNoCurl) > 0;
    // The variable exists only so that its initialiser prints once, even when several threads get
    // here together.
    static_cast<void>(reported);
    return PacFetchResult::Failed(kNoCurl);
  }
  const Easy easy(curl->easy_init(), EasyTraits{curl});
  if (!easy.is_valid()) {
    return PacFetchResult::Failed("libcurl could not start a transfer");
  }
  Transfer transfer;
  if (!Configure(*curl, easy.get(), url, transfer)) {
    return PacFetchResult::Failed("libcurl refused the transfer's options");
  }
  const CURLcode code = curl->easy_perform(easy.get());
  // Tested before the general failure, since a refusal by OnBody arrives as CURLE_WRITE_ERROR,
  // whose text would not name the cause. CURLE_FILESIZE_EXCEEDED is libcurl's own refusal.
  if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return PacFetchResult::Failed("the script is larger than 1 MiB");
  }
  if (code != CURLE_OK) {
    return PacFetchResult::Failed(std::string("fetching the script failed: ") +
                                  curl->easy_strerror(code));
  }
  long status = 0;
  curl->easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
  // To libcurl a 404 is a completed transfer, so the status is tested here. After redirects it is
  // that of the last response; if none was received it stays 0 and fails.
  if (status < 200 || status > 299) {
    return PacFetchResult::Failed("the server answered with status " + std::to_string(status));
  }
  // An empty body with a 2xx status counts as a success too.
  return {std::move(transfer.body), std::string(), transfer.max_age};
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
