#include "platform/win32/winhttp.h"

#include <windows.h>
#include <winhttp.h>

#include "platform/scoped_resource.h"
#include "platform/win32/text_conversion.h"
#include "platform/win32/winhttp_autoproxy_options.h"
#include "platform/win32/winhttp_handle.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

namespace {

// A string that WinHTTP allocated for its caller.
using GlobalString = ScopedResource<LPWSTR, FreedBy<LPWSTR, &GlobalFree>>;

WinHttpString ToUtf8(const GlobalString& text) {
  if (!text.is_valid()) {
    return WinHttpString::Null();
  }
  return {true, WideToUtf8(text.get())};
}

// Made before the handle is opened, so that no allocation can fail while a handle is unowned.
class SystemSession final : public WinHttpSession {
 public:
  bool Open(const std::wstring& user_agent, const wchar_t* proxy_bypass) {
    handle_.reset(WinHttpOpen(user_agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY,
                              WINHTTP_NO_PROXY_NAME, proxy_bypass, 0));
    return handle_.is_valid();
  }

  std::optional<WinHttpString> GetProxyForUrl(const std::string& url,
                                              const AutoProxyOptions& options) override {
    const std::wstring wide_url = Utf8ToWide(url);
    WinHttpAutoProxyOptions auto_proxy(options);

    WINHTTP_PROXY_INFO info = {};
    const BOOL succeeded =
        WinHttpGetProxyForUrl(handle_.get(), wide_url.c_str(), auto_proxy.get(), &info);
    const GlobalString proxy(info.lpszProxy);
    const GlobalString bypass(info.lpszProxyBypass);
    if (!succeeded) {
      return std::nullopt;
    }
    return ToUtf8(proxy);
  }

 private:
  WinHttpHandle handle_;
};

}  // namespace

std::optional<IeProxyConfig> SystemWinHttp::GetIEProxyConfigForCurrentUser(const CallerContext&) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config = {};
  const BOOL succeeded = WinHttpGetIEProxyConfigForCurrentUser(&config);
  const GlobalString auto_config_url(config.lpszAutoConfigUrl);
  const GlobalString proxy(config.lpszProxy);
  const GlobalString proxy_bypass(config.lpszProxyBypass);
  if (!succeeded) {
    return std::nullopt;
  }
  IeProxyConfig result;
  result.auto_detect = config.fAutoDetect != FALSE;
  result.auto_config_url = ToUtf8(auto_config_url);
  result.proxy = ToUtf8(proxy);
  result.proxy_bypass = ToUtf8(proxy_bypass);
  return result;
}

std::unique_ptr<WinHttpSession> SystemWinHttp::Open(
    const std::string& user_agent, const std::optional<std::string>& proxy_bypass) {
  const std::wstring wide_bypass = Utf8ToWide(proxy_bypass.value_or(""));
  auto session = std::make_unique<SystemSession>();
  if (!session->Open(Utf8ToWide(user_agent),
                     proxy_bypass ? wide_bypass.c_str() : WINHTTP_NO_PROXY_BYPASS)) {
    return nullptr;
  }
  return session;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
