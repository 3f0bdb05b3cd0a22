#include "platform/fake/fake_winhttp.h"

#include <initializer_list>
#include <new>
#include <string_view>

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

namespace {

std::string_view Describe(const std::optional<std::string>& text) {
  return text ? std::string_view(*text) : std::string_view("<null>");
}

// A record line from its parts, made in one allocation: every request records one.
std::string Line(std::initializer_list<std::string_view> parts) {
  size_t size = 0;
  for (const std::string_view part : parts) {
    size += part.size();
  }
  std::string line;
  line.reserve(size);
  for (const std::string_view part : parts) {
    line.append(part);
  }
  return line;
}

std::string Describe(const std::string& url, const AutoProxyOptions& options) {
  return Line({url, " flags=", std::to_string(options.flags),
               " detect=", std::to_string(options.auto_detect_flags),
               " script=", Describe(options.auto_config_url),
               " logon=", std::to_string(options.auto_logon_if_challenged)});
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
    const auto script = owner_.Script();
    owner_.ThrowIfScripted(*script, WinHttpCall::kGetProxyForUrl);
    return script->discovery;
  }

 private:
  FakeWinHttp& owner_;
};

std::optional<IeProxyConfig> FakeWinHttp::GetIEProxyConfigForCurrentUser(const CallerContext&) {
  calls_.Add("WinHttpGetIEProxyConfigForCurrentUser");
  const auto script = Script();
  ThrowIfScripted(*script, WinHttpCall::kGetIEProxyConfig);
  return script->config;
}

std::unique_ptr<WinHttpSession> FakeWinHttp::Open(const std::string& user_agent,
                                                  const std::optional<std::string>& proxy_bypass) {
  calls_.Add(Line({"WinHttpOpen ", user_agent, " bypass=", Describe(proxy_bypass)}));
  const auto script = Script();
  ThrowIfScripted(*script, WinHttpCall::kOpen);
  if (script->open_fails) {
    return nullptr;
  }
  return std::make_unique<Session>(*this);
}

std::optional<std::vector<ProxyEntry>> FakeWinHttp::GetProxyResult(
    const std::string&, const std::string& url, const AutoProxyOptions& options) {
  calls_.Add("WinHttpGetProxyResult " + Describe(url, options));
  const auto script = Script();
  ThrowIfScripted(*script, WinHttpCall::kGetProxyResult);
  return script->structured;
}

void FakeWinHttp::SetScript(WinHttpScript script) {
  script_.SetDefault(kEveryCall, std::make_shared<const WinHttpScript>(std::move(script)));
}

FakeWinHttp::FakeWinHttp() { SetScript({}); }

void FakeWinHttp::Reset() {
  script_.Clear();
  SetScript({});
  calls_.Take();
}

std::shared_ptr<const WinHttpScript> FakeWinHttp::Script() { return script_.Take(kEveryCall); }

void FakeWinHttp::ThrowIfScripted(const WinHttpScript& script, WinHttpCall call) const {
  if (script.out_of_memory_in == call) {
    throw std::bad_alloc();
  }
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
