#include <napi.h>

#include <string>
#include <vector>

#include "native-src/Shared/src/fake_controls/fake_controls.h"
#include "platform/fake/fake_platform.h"

namespace norvo::qvlibrary::nodeproxyresolver::fake_controls {

namespace {

using platform::WinHttpString;
using platform::fake::Fake;

// null or undefined: a null pointer; a string: that text; anything else: a string that does
// not convert.
WinHttpString ToWinHttpString(const Napi::Value& value) {
  if (value.IsNull() || value.IsUndefined()) {
    return WinHttpString::Null();
  }
  if (value.IsString()) {
    return WinHttpString::Text(value.As<Napi::String>().Utf8Value());
  }
  return {true, std::nullopt};
}

platform::SettingsSource ToSource(const Napi::Value& value) {
  const std::string name = value.IsString() ? value.As<Napi::String>().Utf8Value() : "";
  if (name == "environment") return platform::SettingsSource::kEnvironment;
  if (name == "gnome") return platform::SettingsSource::kGnome;
  if (name == "kde") return platform::SettingsSource::kKde;
  if (name == "none") return platform::SettingsSource::kNone;
  return platform::SettingsSource::kWindows;
}

platform::BypassSyntax ToBypassSyntax(const Napi::Value& value) {
  const std::string name = value.IsString() ? value.As<Napi::String>().Utf8Value() : "";
  if (name == "no_proxy") return platform::BypassSyntax::kNoProxy;
  if (name == "ignore-hosts") return platform::BypassSyntax::kIgnoreHosts;
  if (name == "NoProxyFor") return platform::BypassSyntax::kNoProxyFor;
  if (name == "ProxyFor") return platform::BypassSyntax::kProxyFor;
  return platform::BypassSyntax::kProxyOverride;
}

platform::fake::WinHttpCall ToWinHttpCall(const Napi::Value& value) {
  const std::string name = value.IsString() ? value.As<Napi::String>().Utf8Value() : "";
  if (name == "config") return platform::fake::WinHttpCall::kGetIEProxyConfig;
  if (name == "open") return platform::fake::WinHttpCall::kOpen;
  if (name == "discovery") return platform::fake::WinHttpCall::kGetProxyForUrl;
  if (name == "structured") return platform::fake::WinHttpCall::kGetProxyResult;
  return platform::fake::WinHttpCall::kNone;
}

// "PROXY p1:80" and the like, as the structured discovery would hand it over.
platform::ProxyEntry ToProxyEntry(const std::string& text) {
  using platform::ProxyKind;
  const auto space = text.find(' ');
  const std::string kind = text.substr(0, space);
  const std::string server = space == std::string::npos ? "" : text.substr(space + 1);
  if (kind == "PROXY") return {ProxyKind::kProxy, server};
  if (kind == "HTTPS") return {ProxyKind::kHttps, server};
  if (kind == "SOCKS") return {ProxyKind::kSocks, server};
  if (kind == "SOCKS4") return {ProxyKind::kSocks4, server};
  if (kind == "SOCKS5") return {ProxyKind::kSocks5, server};
  return {ProxyKind::kDirect, ""};
}

// setWinHttpScript({config, openFails, discovery, structured, outOfMemoryIn}): config null
// fails the read, absent reads an empty configuration; its source ("environment", "gnome",
// "kde", "none"; else "windows") and bypassSyntax ("no_proxy", "ignore-hosts", "NoProxyFor",
// "ProxyFor"; else "ProxyOverride") say where it was read and how its bypass list is written;
// discovery absent fails the call, null sends direct, a string is the proxy list; structured absent
// fails the structured call, an array of entry texts ("PROXY p1:80", "DIRECT") is its answer;
// outOfMemoryIn is "config", "open", "discovery" or "structured".
Napi::Value SetWinHttpScript(const Napi::CallbackInfo& info) {
  const Napi::Object options = info[0].As<Napi::Object>();
  platform::fake::WinHttpScript script;
  const Napi::Value config = options.Get("config");
  if (config.IsNull()) {
    script.config = std::nullopt;
  } else if (config.IsObject()) {
    const Napi::Object fields = config.As<Napi::Object>();
    script.config->auto_detect = fields.Get("autoDetect").ToBoolean().Value();
    script.config->auto_config_url = ToWinHttpString(fields.Get("autoConfigUrl"));
    script.config->proxy = ToWinHttpString(fields.Get("proxy"));
    script.config->proxy_bypass = ToWinHttpString(fields.Get("proxyBypass"));
    script.config->source = ToSource(fields.Get("source"));
    script.config->bypass_syntax = ToBypassSyntax(fields.Get("bypassSyntax"));
  }
  script.open_fails = options.Get("openFails").ToBoolean().Value();
  if (options.Has("discovery")) {
    script.discovery = ToWinHttpString(options.Get("discovery"));
  }
  if (options.Get("structured").IsArray()) {
    const Napi::Array entries = options.Get("structured").As<Napi::Array>();
    script.structured.emplace();
    for (uint32_t i = 0; i < entries.Length(); ++i) {
      script.structured->push_back(ToProxyEntry(entries.Get(i).As<Napi::String>().Utf8Value()));
    }
  }
  script.out_of_memory_in = ToWinHttpCall(options.Get("outOfMemoryIn"));
  Fake().winhttp.SetScript(std::move(script));
  return info.Env().Undefined();
}

// setRegistryKey(subkey, {openStatus, values: {name: text | {bytes, status, reportedSize}}}).
Napi::Value SetRegistryKey(const Napi::CallbackInfo& info) {
  const std::string subkey = info[0].As<Napi::String>().Utf8Value();
  const Napi::Object options = info[1].As<Napi::Object>();
  platform::fake::FakeRegistryKey key;
  if (options.Has("openStatus")) {
    key.open_status = options.Get("openStatus").As<Napi::Number>().Int32Value();
  }
  if (options.Get("values").IsObject()) {
    const Napi::Object values = options.Get("values").As<Napi::Object>();
    const Napi::Array names = values.GetPropertyNames();
    for (uint32_t i = 0; i < names.Length(); ++i) {
      const std::string name = names.Get(i).As<Napi::String>().Utf8Value();
      const Napi::Value entry = values.Get(name);
      platform::fake::FakeRegistryValue value;
      if (entry.IsString()) {
        value.bytes = entry.As<Napi::String>().Utf8Value();
      } else {
        const Napi::Object fields = entry.As<Napi::Object>();
        if (fields.Get("bytes").IsString()) {
          value.bytes = fields.Get("bytes").As<Napi::String>().Utf8Value();
        }
        if (fields.Has("status")) {
          value.status = fields.Get("status").As<Napi::Number>().Int32Value();
        }
        if (fields.Has("reportedSize")) {
          value.reported_size = fields.Get("reportedSize").As<Napi::Number>().Uint32Value();
        }
      }
      key.values.emplace(name, std::move(value));
    }
  }
  Fake().registry.SetKey(subkey, std::move(key));
  return info.Env().Undefined();
}

Napi::Value SetRegistryOutOfMemory(const Napi::CallbackInfo& info) {
  Fake().registry.SetOutOfMemory(info[0].ToBoolean().Value());
  return info.Env().Undefined();
}

// setLanguages(display, userDefault): the two language identifiers.
Napi::Value SetLanguages(const Napi::CallbackInfo& info) {
  Fake().language.Set(static_cast<uint16_t>(info[0].As<Napi::Number>().Uint32Value()),
                      static_cast<uint16_t>(info[1].As<Napi::Number>().Uint32Value()));
  return info.Env().Undefined();
}

Napi::Array ToArray(Napi::Env env, const std::vector<std::string>& lines) {
  Napi::Array array = Napi::Array::New(env, lines.size());
  for (uint32_t i = 0; i < lines.size(); ++i) {
    array.Set(i, lines[i]);
  }
  return array;
}

// takeWinHttpCalls() / takeRegistryCalls(): the calls made since the last take.
Napi::Value TakeWinHttpCalls(const Napi::CallbackInfo& info) {
  return ToArray(info.Env(), Fake().winhttp.TakeCalls());
}

Napi::Value TakeRegistryCalls(const Napi::CallbackInfo& info) {
  return ToArray(info.Env(), Fake().registry.TakeCalls());
}

}  // namespace

void AddRequestControls(Napi::Env env, Napi::Object controls) {
  controls.Set("setWinHttpScript", Napi::Function::New(env, SetWinHttpScript));
  controls.Set("setRegistryKey", Napi::Function::New(env, SetRegistryKey));
  controls.Set("setRegistryOutOfMemory", Napi::Function::New(env, SetRegistryOutOfMemory));
  controls.Set("setLanguages", Napi::Function::New(env, SetLanguages));
  controls.Set("takeWinHttpCalls", Napi::Function::New(env, TakeWinHttpCalls));
  controls.Set("takeRegistryCalls", Napi::Function::New(env, TakeRegistryCalls));
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::fake_controls
