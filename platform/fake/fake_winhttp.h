#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake/call_log.h"
#include "platform/fake/script.h"
#include "platform/winhttp.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

// The calls a script can make throw std::bad_alloc, as WinHTTP's wrappers would when memory
// runs out.
enum class WinHttpCall { kNone, kGetIEProxyConfig, kOpen, kGetProxyForUrl, kGetProxyResult };

// What the calls answer; a default script reads an empty configuration, opens sessions and
// fails discovery. The builders name each field, so that a test table reads as prose:
// WinHttpScript::Reads(config).Discovers(WinHttpString::Null()).
struct WinHttpScript {
  std::optional<IeProxyConfig> config = IeProxyConfig{};  // nothing: the call fails
  bool open_fails = false;
  std::optional<WinHttpString> discovery;  // nothing: the call fails
  WinHttpCall out_of_memory_in = WinHttpCall::kNone;
  std::optional<std::vector<ProxyEntry>> structured;  // nothing: the call fails

  static WinHttpScript Reads(IeProxyConfig read_config) {
    WinHttpScript script;
    script.config = std::move(read_config);
    return script;
  }
  static WinHttpScript ConfigUnreadable() {
    WinHttpScript script;
    script.config = std::nullopt;
    return script;
  }
  WinHttpScript Discovers(WinHttpString list) const {
    WinHttpScript script = *this;
    script.discovery = std::move(list);
    return script;
  }
  WinHttpScript FailsToOpen() const {
    WinHttpScript script = *this;
    script.open_fails = true;
    return script;
  }
  WinHttpScript RunsOutOfMemoryIn(WinHttpCall call) const {
    WinHttpScript script = *this;
    script.out_of_memory_in = call;
    return script;
  }
  WinHttpScript AnswersStructured(std::vector<ProxyEntry> entries) const {
    WinHttpScript script = *this;
    script.structured = std::move(entries);
    return script;
  }
};

// Answers from a script and records every call with its arguments, for example
// "WinHttpGetProxyForUrl http://h/ flags=2 detect=0 script=http://pac/ logon=1".
class FakeWinHttp final : public WinHttp {
 public:
  FakeWinHttp();  // The default script: an empty configuration, no discovery.

  std::optional<IeProxyConfig> GetIEProxyConfigForCurrentUser(const CallerContext& caller) override;
  std::unique_ptr<WinHttpSession> Open(const std::string& user_agent,
                                       const std::optional<std::string>& proxy_bypass) override;
  // Records "WinHttpGetProxyResult <url> flags=..." like a discovery call.
  std::optional<std::vector<ProxyEntry>> GetProxyResult(const std::string& user_agent,
                                                        const std::string& url,
                                                        const AutoProxyOptions& options) override;
  // Windows' meaning: the configuration's rule list is all there is.
  std::optional<std::vector<ProxyEntry>> ManualProxyForScheme(const CallerContext&,
                                                              std::string_view) override {
    return std::nullopt;
  }

  // Replaces the script; it holds until the next one or a reset.
  void SetScript(WinHttpScript script);
  // The default script and no recorded calls; open sessions stay counted.
  void Reset();
  std::vector<std::string> TakeCalls() { return calls_.Take(); }
  // Sessions opened and not yet closed.
  int OpenSessions() const { return open_sessions_.load(); }

 private:
  class Session;
  // The script in force; every call reads the same standing script, kept under one key. A new
  // script replaces the snapshot instead of changing it, so pool threads share one copy and hold
  // the lock only to take a reference.
  std::shared_ptr<const WinHttpScript> Script();
  void ThrowIfScripted(const WinHttpScript& script, WinHttpCall call) const;

  enum ScriptKey { kEveryCall };

  fake::Script<ScriptKey, std::shared_ptr<const WinHttpScript>> script_;
  CallLog calls_;
  std::atomic<int> open_sessions_{0};
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
