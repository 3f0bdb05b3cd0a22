#include <napi.h>

#include <string>

#include "native-src/Shared/src/fake_controls/fake_controls.h"
#include "platform/fake/fake_platform.h"

namespace norvo::qvlibrary::nodeproxyresolver::fake_controls {

namespace {

using platform::fake::FakeCertificate;
using platform::fake::FakeCertificateStores;
using platform::fake::FakeStore;

FakeCertificateStores& Stores() { return platform::fake::Fake().certificate_stores; }

// Scripted names are ASCII, so each byte is one UTF-16 unit.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

bool Flag(const Napi::Object& object, const char* name) {
  return object.Has(name) && object.Get(name).ToBoolean().Value();
}

FakeCertificate ReadCertificate(const Napi::Object& script) {
  FakeCertificate certificate;
  certificate.der = script.Get("der").ToString().Utf8Value();
  if (script.Has("pem")) {
    certificate.pem = script.Get("pem").ToString().Utf8Value();
  }
  certificate.name_fails = Flag(script, "nameFails");
  certificate.no_chain = Flag(script, "noChain");
  certificate.policy_error = script.Get("policyError").ToNumber().Uint32Value();
  certificate.encoder_length_zero = Flag(script, "encoderLengthZero");
  certificate.encoder_fails = Flag(script, "encoderFails");
  return certificate;
}

// setCertificateStores({locations: [[name, flags]], systemStores: {flags: [names]},
//   stores: {name: {closeFails, certificates: [{der, pem, nameFails, noChain, policyError,
//   encoderLengthZero, encoderFails}]}}, locationEnumerationFails}): replaces the script and
// clears the record.
Napi::Value SetCertificateStores(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (!info[0].IsObject()) {
    Napi::TypeError::New(env, "Expected a certificate store script").ThrowAsJavaScriptException();
    return env.Undefined();
  }
  const Napi::Object script = info[0].As<Napi::Object>();
  FakeCertificateStores& stores = Stores();
  stores.Reset();
  stores.location_enumeration_fails = Flag(script, "locationEnumerationFails");
  if (script.Has("locations")) {
    const Napi::Array locations = script.Get("locations").As<Napi::Array>();
    for (uint32_t i = 0; i < locations.Length(); ++i) {
      const Napi::Array location = locations.Get(i).As<Napi::Array>();
      stores.locations.emplace_back(Wide(location.Get(0u).ToString().Utf8Value()),
                                    location.Get(1u).ToNumber().Uint32Value());
    }
  }
  if (script.Has("systemStores")) {
    const Napi::Object by_flags = script.Get("systemStores").As<Napi::Object>();
    const Napi::Array keys = by_flags.GetPropertyNames();
    for (uint32_t i = 0; i < keys.Length(); ++i) {
      const Napi::Value key = keys.Get(i);
      const Napi::Array names = by_flags.Get(key).As<Napi::Array>();
      auto& list = stores.system_stores[key.ToNumber().Uint32Value()];
      for (uint32_t j = 0; j < names.Length(); ++j) {
        list.push_back(Wide(names.Get(j).ToString().Utf8Value()));
      }
    }
  }
  if (script.Has("stores")) {
    const Napi::Object by_name = script.Get("stores").As<Napi::Object>();
    const Napi::Array names = by_name.GetPropertyNames();
    for (uint32_t i = 0; i < names.Length(); ++i) {
      const Napi::Value name = names.Get(i);
      const Napi::Object store_script = by_name.Get(name).As<Napi::Object>();
      FakeStore& store = stores.stores[Wide(name.ToString().Utf8Value())];
      store.close_fails = Flag(store_script, "closeFails");
      if (store_script.Has("certificates")) {
        const Napi::Array certificates = store_script.Get("certificates").As<Napi::Array>();
        for (uint32_t j = 0; j < certificates.Length(); ++j) {
          store.certificates.push_back(ReadCertificate(certificates.Get(j).As<Napi::Object>()));
        }
      }
    }
  }
  return env.Undefined();
}

// takeCertificateCalls(): the calls the walk made since the last script or take.
Napi::Value TakeCertificateCalls(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const std::vector<std::string> taken = Stores().TakeCalls();
  Napi::Array calls = Napi::Array::New(env, taken.size());
  for (uint32_t i = 0; i < taken.size(); ++i) {
    calls.Set(i, taken[i]);
  }
  return calls;
}

// holdCertificateWalks() / releaseCertificateWalks(): walks wait as they start until let go;
// waitingCertificateWalks() counts those waiting.
Napi::Value HoldCertificateWalks(const Napi::CallbackInfo& info) {
  Stores().HoldWalks();
  return info.Env().Undefined();
}

Napi::Value ReleaseCertificateWalks(const Napi::CallbackInfo& info) {
  Stores().ReleaseWalks();
  return info.Env().Undefined();
}

Napi::Value WaitingCertificateWalks(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), Stores().WaitingWalks());
}

}  // namespace

void AddCertificateControls(Napi::Env env, Napi::Object controls) {
  controls.Set("setCertificateStores", Napi::Function::New(env, SetCertificateStores));
  controls.Set("takeCertificateCalls", Napi::Function::New(env, TakeCertificateCalls));
  controls.Set("holdCertificateWalks", Napi::Function::New(env, HoldCertificateWalks));
  controls.Set("releaseCertificateWalks", Napi::Function::New(env, ReleaseCertificateWalks));
  controls.Set("waitingCertificateWalks", Napi::Function::New(env, WaitingCertificateWalks));
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::fake_controls
