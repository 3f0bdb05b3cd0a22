#include "platform/win32/winsock_name_lookup.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <memory>
#include <optional>
#include <utility>

#include "platform/win32/text_conversion.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

namespace {

// Winsock counts its users: each lookup holds it for its own duration, whatever the host did.
class WinsockUse {
 public:
  WinsockUse() { status_ = WSAStartup(MAKEWORD(2, 2), &data_); }
  WinsockUse(const WinsockUse&) = delete;
  WinsockUse& operator=(const WinsockUse&) = delete;
  ~WinsockUse() {
    if (status_ == 0) WSACleanup();
  }
  int status() const { return status_; }

 private:
  WSADATA data_{};
  int status_ = 0;
};

}  // namespace

CanonicalNameResult WinsockNameLookup::CanonicalName(const std::string& host) {
  const WinsockUse winsock;
  if (winsock.status() != 0) {
    return {winsock.status(), ""};
  }
  const std::wstring wide_host = Utf8ToWide(host);
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  ADDRINFOW* found = nullptr;
  const int status = GetAddrInfoW(wide_host.c_str(), nullptr, &hints, &found);
  if (status != 0) {
    return {status, ""};
  }
  const std::unique_ptr<ADDRINFOW, decltype(&FreeAddrInfoW)> answers(found, &FreeAddrInfoW);
  const wchar_t* canonical = answers->ai_canonname;
  if (canonical == nullptr || *canonical == L'\0') {
    return {0, host};
  }
  std::optional<std::string> name = WideToUtf8(canonical);
  return {0, name ? std::move(*name) : host};
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
