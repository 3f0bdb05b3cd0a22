#include "platform/fake/fake_winhttp.h"

#include <new>

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

namespace {

std::string Describe(const std::optional<std::string>& text) { return text.value_or("<null>"); }

std::string Describe(const std::string& url, const AutoProxyOptions& options) {
  return url + " flags=" + std::to_string(options.flags) +
         " detect=" + std::to_string(options.auto_detect_flags) +
         " script=" + Describe(options.auto_config_url) +
         " logon=" + std::to_string(options.auto_logon_if_challenged);
}

}  // namespace

class FakeWinHttp::Session final : public WinHttpSession {
 public:
  explicit Session(FakeWinHttp& owner) : owner_(owner) { ++owner_.open_sessions_; }
  ~Session() override {
    owner_.calls_.Add("WinHttpCloseHandle");
    --owner_.open_sessions_;
  }

  std::optional<WinHttpString> GetProxyForUrl(const std::string& url,
                                              const AutoProxyOptions& options) override {
    owner_.calls_.Add("WinHttpGetProxyForUrl " + Describe(url, options));
    owner_.ThrowIfScripted(WinHttpCall::kGetProxyForUrl);
    return owner_.Script().discovery;
  }

 private:
  FakeWinHttp& owner_;
};

std::optional<IeProxyConfig> FakeWinHttp::GetIEProxyConfigForCurrentUser(const CallerContext&) {
  calls_.Add("WinHttpGetIEProxyConfigForCurrentUser");
  ThrowIfScripted(WinHttpCall::kGetIEProxyConfig);
  return Script().config;
}

std::unique_ptr<WinHttpSession> FakeWinHttp::Open(const std::string& user_agent,
                                                  const std::optional<std::string>& proxy_bypass) {
  calls_.Add("WinHttpOpen " + user_agent + " bypass=" + Describe(proxy_bypass));
  ThrowIfScripted(WinHttpCall::kOpen);
  if (Script().open_fails) {
    return nullptr;
  }
  return std::make_unique<Session>(*this);
}

std::optional<std::vector<ProxyEntry>> FakeWinHttp::GetProxyResult(
    const std::string&, const std::string& url, const AutoProxyOptions& options) {
  calls_.Add("WinHttpGetProxyResult " + Describe(url, options));
  ThrowIfScripted(WinHttpCall::kGetProxyResult);
  return Script().structured;
}

void FakeWinHttp::SetScript(WinHttpScript script) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_ = std::move(script);
}

void FakeWinHttp::Reset() {
  SetScript({});
  calls_.Take();
}

WinHttpScript FakeWinHttp::Script() {
  std::lock_guard<std::mutex> lock(mutex_);
  return script_;
}

void FakeWinHttp::ThrowIfScripted(WinHttpCall call) {
  if (Script().out_of_memory_in == call) {
    throw std::bad_alloc();
  }
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
