#include <napi.h>

#include <optional>
#include <string>
#include <utility>

#include "native-src/Shared/src/argument_checks.h"
#include "native-src/Shared/src/native_additions.h"
#include "platform/platform.h"
#include "proxy-discovery/proxy_answer.h"
#include "proxy-discovery/proxy_configuration.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

constexpr char kExpectedUrl[] = "Expected a URL string";
constexpr char kConfigurationUnreadable[] = "The proxy configuration could not be read";

Napi::Value StringOrNull(Napi::Env env, const std::optional<std::string>& text) {
  return text ? Napi::Value(Napi::String::New(env, *text)) : env.Null();
}

const char* SourceName(platform::SettingsSource source) {
  switch (source) {
    case platform::SettingsSource::kEnvironment:
      return "environment";
    case platform::SettingsSource::kGnome:
      return "gnome";
    case platform::SettingsSource::kKde:
      return "kde";
    case platform::SettingsSource::kNone:
      return "none";
    case platform::SettingsSource::kWindows:
      break;
  }
  return "windows";
}

const char* SyntaxName(platform::BypassSyntax syntax) {
  switch (syntax) {
    case platform::BypassSyntax::kNoProxy:
      return "no_proxy";
    case platform::BypassSyntax::kIgnoreHosts:
      return "ignore-hosts";
    case platform::BypassSyntax::kNoProxyFor:
      return "NoProxyFor";
    case platform::BypassSyntax::kProxyFor:
      return "ProxyFor";
    case platform::BypassSyntax::kProxyOverride:
      break;
  }
  return "ProxyOverride";
}

// { autoDetect, autoConfigUrl, proxy, bypass, source }, or a rejection when nothing could be read.
void Settle(Napi::Env env, Napi::Promise::Deferred& deferred,
            const std::optional<ProxyConfiguration>& configuration) {
  if (!configuration) {
    deferred.Reject(Napi::Error::New(env, kConfigurationUnreadable).Value());
    return;
  }
  Napi::Object result = Napi::Object::New(env);
  result.Set("autoDetect", Napi::Boolean::New(env, configuration->auto_detect));
  result.Set("autoConfigUrl", StringOrNull(env, configuration->auto_config_url));
  result.Set("proxy", StringOrNull(env, configuration->proxy));
  result.Set("bypass", StringOrNull(env, configuration->bypass));
  result.Set("source", Napi::String::New(env, SourceName(configuration->source)));
  deferred.Resolve(result);
}

// { entries, bypass, bypassSyntax }: bypassSyntax names the list's syntax (SyntaxName).
void Settle(Napi::Env env, Napi::Promise::Deferred& deferred, const ProxyAnswer& answer) {
  Napi::Array entries = Napi::Array::New(env, answer.entries.size());
  for (uint32_t i = 0; i < answer.entries.size(); ++i) {
    entries.Set(i, Napi::String::New(env, answer.entries[i]));
  }
  Napi::Object result = Napi::Object::New(env);
  result.Set("entries", entries);
  result.Set("bypass", StringOrNull(env, answer.bypass));
  result.Set("bypassSyntax", Napi::String::New(env, SyntaxName(answer.bypass_syntax)));
  deferred.Resolve(result);
}

// Runs `work` (which throws nothing) on a pool thread with the caller's context, captured here on
// the JavaScript thread, and settles the promise with its answer. Owns itself once queued and
// deletes itself after settling.
template <typename Work>
class AnswerWorker final : public Napi::AsyncWorker {
 public:
  AnswerWorker(Napi::Env env, const char* name, Work work)
      : Napi::AsyncWorker(env, name),
        deferred_(Napi::Promise::Deferred::New(env)),
        caller_(platform::System().caller_context.Capture()),
        work_(std::move(work)) {}

  Napi::Promise Promise() const { return deferred_.Promise(); }

  void Execute() override { answer_ = work_(caller_); }

  void OnOK() override { Settle(Env(), deferred_, *answer_); }

 private:
  Napi::Promise::Deferred deferred_;
  platform::CallerContext caller_;
  Work work_;
  std::optional<decltype(std::declval<Work&>()(std::declval<platform::CallerContext&>()))> answer_;
};

template <typename Work>
Napi::Value Queue(Napi::Env env, const char* name, Work work) {
  auto* worker = new AnswerWorker<Work>(env, name, std::move(work));
  const Napi::Promise promise = worker->Promise();
  worker->Queue();
  return promise;
}

}  // namespace

Napi::Value ProxyConfigurationInBackground(const Napi::CallbackInfo& info) {
  return Queue(info.Env(), "proxyConfiguration", [](const platform::CallerContext& caller) {
    return ReadProxyConfiguration(caller);
  });
}

Napi::Value ResolveProxyInBackground(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (!info[0].IsString()) {
    ThrowArgumentError(env, kExpectedUrl);
    return env.Undefined();
  }
  return Queue(
      env, "resolveProxy",
      [url = info[0].As<Napi::String>().Utf8Value()](const platform::CallerContext& caller) {
        return ResolveProxyAnswer(caller, url);
      });
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
