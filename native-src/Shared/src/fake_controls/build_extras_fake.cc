#include <napi.h>

#include "native-src/Shared/src/fake_controls/fake_controls.h"
#include "native-src/Shared/src/function_table.h"

namespace norvo::qvlibrary::nodeproxyresolver {

// The fake-platform test add-on carries its controls under a property that enumeration skips,
// so the nine functions look exactly as in the shipped add-on.
void AddBuildExtras(Napi::Env env, Napi::Object exports) {
  Napi::Object controls = Napi::Object::New(env);
  fake_controls::AddPlatformControls(env, controls);
  fake_controls::AddDiagnosticsControls(env, controls);
  fake_controls::AddListenerControls(env, controls);
  fake_controls::AddRequestControls(env, controls);
  fake_controls::AddCertificateControls(env, controls);
  fake_controls::AddNegotiateControls(env, controls);
  exports.DefineProperty(Napi::PropertyDescriptor::Value("FakePlatform", controls, napi_default));
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
