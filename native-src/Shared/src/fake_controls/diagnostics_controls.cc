#include <napi.h>

#include "native-src/Shared/src/fake_controls/fake_controls.h"
#include "platform/fake/fake_platform.h"

namespace norvo::qvlibrary::nodeproxyresolver::fake_controls {

namespace {

using platform::DiagnosticStream;

const char* StreamName(DiagnosticStream stream) {
  switch (stream) {
    case DiagnosticStream::kStandardOutput:
      return "stdout";
    case DiagnosticStream::kStandardError:
      return "stderr";
    case DiagnosticStream::kWideStandardError:
      return "wide-stderr";
  }
  return "unknown";
}

// takeDiagnostics(): the lines the subsystems printed since the last call, as {stream, text}.
Napi::Value TakeDiagnostics(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const auto lines = platform::fake::Fake().diagnostics.TakeLines();
  Napi::Array result = Napi::Array::New(env, lines.size());
  for (uint32_t i = 0; i < lines.size(); ++i) {
    Napi::Object line = Napi::Object::New(env);
    line.Set("stream", StreamName(lines[i].stream));
    line.Set("text", lines[i].text);
    result.Set(i, line);
  }
  return result;
}

}  // namespace

void AddDiagnosticsControls(Napi::Env env, Napi::Object controls) {
  controls.Set("takeDiagnostics", Napi::Function::New(env, TakeDiagnostics));
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::fake_controls
