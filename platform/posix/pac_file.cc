#include "platform/posix/pac_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/posix/scoped_fd.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> PathOfFileUrl(std::string_view url) {
  if (!StartsWithNoCase(url, "file:")) return std::nullopt;
  std::string_view rest = url.substr(5);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const std::string_view host = rest.substr(0, rest.find('/'));
    const bool local = host.empty() || (host.size() == 9 && StartsWithNoCase(host, "localhost"));
    if (!local) return std::nullopt;
    rest.remove_prefix(host.size());
  }
  // A query or fragment is no part of the path.
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.empty() || rest.front() != '/') return std::nullopt;
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    const int high = i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(rest[i + 2]) : -1;
    if (low < 0 || (high == 0 && low == 0)) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

PacFetchResult ReadPacFile(const std::string& url) {
  const std::optional<std::string> path = PathOfFileUrl(url);
  if (!path) return PacFetchResult::Failed("the file: URL names no local path");
  // Not blocking, so that a FIFO in the script's place cannot hold the thread.
  const ScopedFd fd(open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.is_valid()) {
    return PacFetchResult::Failed(std::string("cannot open the script: ") + std::strerror(errno));
  }
  struct stat status {};
  if (fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return PacFetchResult::Failed("the script is not a regular file");
  }
  if (static_cast<unsigned long long>(status.st_size) > kMaxPacScriptBytes) {
    return PacFetchResult::Failed("the script is larger than 1 MiB");
  }
  std::string text;
  char buffer[16384];
  while (true) {
    const ssize_t got = read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      return PacFetchResult::Failed(std::string("cannot read the script: ") + std::strerror(errno));
    }
    if (got == 0) break;
    // The file may grow while it is read.
    if (text.size() + static_cast<std::size_t>(got) > kMaxPacScriptBytes) {
      return PacFetchResult::Failed("the script is larger than 1 MiB");
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return {std::move(text), std::string(), std::nullopt};
}

PacFetch PacUrlFetch(PacFetch http) {
  return [http = std::move(http)](const std::string& url) {
    if (StartsWithNoCase(url, "file:")) return ReadPacFile(url);
    if (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://")) return http(url);
    return PacFetchResult::Failed("PAC URLs must be http:, https: or file:");
  };
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
