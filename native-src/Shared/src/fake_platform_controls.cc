#include <napi.h>

#include "native-src/Shared/src/function_table.h"
#include "platform/fake/fake_platform.h"

namespace norvo::qvlibrary::nodeproxyresolver {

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

// The fake-platform test add-on carries its controls under a property that enumeration skips,
// so the nine functions look exactly as in the shipped add-on.
void AddBuildExtras(Napi::Env env, Napi::Object exports) {
  Napi::Object controls = Napi::Object::New(env);
  controls.Set("takeDiagnostics", Napi::Function::New(env, TakeDiagnostics));
  exports.DefineProperty(Napi::PropertyDescriptor::Value("FakePlatform", controls, napi_default));
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
