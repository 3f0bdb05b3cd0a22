#pragma once

#include <napi.h>

namespace norvo::qvlibrary::nodeproxyresolver::fake_controls {

// Each adds the JavaScript controls of one part of the fake platform to `controls`.
// Resetting every fake and reading every ledger at once.
void AddPlatformControls(Napi::Env env, Napi::Object controls);
void AddDiagnosticsControls(Napi::Env env, Napi::Object controls);
void AddListenerControls(Napi::Env env, Napi::Object controls);
void AddRequestControls(Napi::Env env, Napi::Object controls);
void AddCertificateControls(Napi::Env env, Napi::Object controls);
void AddNegotiateControls(Napi::Env env, Napi::Object controls);

}  // namespace norvo::qvlibrary::nodeproxyresolver::fake_controls
