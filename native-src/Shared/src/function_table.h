#pragma once

#include <napi.h>

namespace norvo::qvlibrary::nodeproxyresolver {

// The nine entries of the module, in the order Init registers them.
Napi::Value GetOSLocale(const Napi::CallbackInfo& info);
Napi::Value StartListeningForProxySettingsChanges(const Napi::CallbackInfo& info);
Napi::Value StopListeningForProxySettingsChanges(const Napi::CallbackInfo& info);
Napi::Value GenerateNegotiateToken(const Napi::CallbackInfo& info);
Napi::Value ProxiesForURL(const Napi::CallbackInfo& info);
Napi::Value LocalhostProxied(const Napi::CallbackInfo& info);
Napi::Value SystemRootCA(const Napi::CallbackInfo& info);
Napi::Value PacProxyStatus(const Napi::CallbackInfo& info);
Napi::Value GetServerURLFromRules(const Napi::CallbackInfo& info);

Napi::Object Init(Napi::Env env, Napi::Object exports);

// Test builds add their platform controls here; the shipped add-on adds nothing.
void AddBuildExtras(Napi::Env env, Napi::Object exports);

}  // namespace norvo::qvlibrary::nodeproxyresolver
