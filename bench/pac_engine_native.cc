// The proxy script engine reached from JavaScript, for bench/pac-scripts.js only:
//   load(source, names[, deadlineMs]) -> script, or throws with the load failure; the engine's
//     default limits unless a deadline is given;
//   findProxy(script, url, host) -> the answer text, or null when the script failed;
//   findProxyAsync(script, url, host, callback): the same on libuv's pool, as the library runs
//     scripts off the JavaScript thread, calling back (outcome, text).
// Names resolve from the table given to load (no resolver is asked); the clock and zone are the
// system's, as pac-resolver's are.
#include <napi.h>

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/portable/pac/pac_script.h"

namespace {

using norvo::qvlibrary::nodeproxyresolver::platform::pac::AddressFamilies;
using norvo::qvlibrary::nodeproxyresolver::platform::pac::PacHost;
using norvo::qvlibrary::nodeproxyresolver::platform::pac::PacLimits;
using norvo::qvlibrary::nodeproxyresolver::platform::pac::PacOutcome;
using norvo::qvlibrary::nodeproxyresolver::platform::pac::PacResult;
using norvo::qvlibrary::nodeproxyresolver::platform::pac::PacScript;

class TableHost final : public PacHost {
 public:
  explicit TableHost(std::map<std::string, std::string> names) : names_(std::move(names)) {}

  std::vector<std::string> ResolveName(const std::string& name, AddressFamilies,
                                       std::chrono::milliseconds) override {
    auto found = names_.find(name);
    if (found == names_.end()) return {};
    return {found->second};
  }
  std::vector<std::string> OutwardAddresses(AddressFamilies) override { return {}; }
  std::chrono::system_clock::time_point Now() override { return std::chrono::system_clock::now(); }
  std::chrono::seconds UtcOffset(std::chrono::system_clock::time_point when) override {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    return std::chrono::seconds(local.tm_gmtoff);
  }

 private:
  std::map<std::string, std::string> names_;
};

struct LoadedScript {
  std::unique_ptr<TableHost> host;
  std::unique_ptr<PacScript> script;
  std::mutex in_use;  // One evaluation at a time, as the engine requires.
};

LoadedScript& ScriptOf(const Napi::Value& value) {
  return *value.As<Napi::External<LoadedScript>>().Data();
}

Napi::Value Load(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  std::map<std::string, std::string> names;
  Napi::Object table = info[1].As<Napi::Object>();
  Napi::Array keys = table.GetPropertyNames();
  for (uint32_t i = 0; i < keys.Length(); ++i) {
    std::string key = keys.Get(i).As<Napi::String>();
    names[key] = table.Get(key).As<Napi::String>().Utf8Value();
  }
  PacLimits limits;
  if (info[2].IsNumber()) {
    limits.deadline = std::chrono::milliseconds(info[2].As<Napi::Number>().Int64Value());
  }
  auto loaded = std::make_unique<LoadedScript>();
  loaded->host = std::make_unique<TableHost>(std::move(names));
  auto result = PacScript::Load(info[0].As<Napi::String>(), *loaded->host, limits);
  if (!result.script) {
    Napi::Error::New(env, result.message).ThrowAsJavaScriptException();
    return env.Undefined();
  }
  loaded->script = std::move(result.script);
  return Napi::External<LoadedScript>::New(env, loaded.release(),
                                           [](Napi::Env, LoadedScript* script) { delete script; });
}

Napi::Value FindProxy(const Napi::CallbackInfo& info) {
  LoadedScript& loaded = ScriptOf(info[0]);
  std::lock_guard<std::mutex> lock(loaded.in_use);
  PacResult result =
      loaded.script->FindProxy(info[1].As<Napi::String>(), info[2].As<Napi::String>());
  if (result.outcome != PacOutcome::kAnswer) return info.Env().Null();
  return Napi::String::New(info.Env(), result.text);
}

class FindWorker final : public Napi::AsyncWorker {
 public:
  FindWorker(Napi::Function callback, LoadedScript& loaded, std::string url, std::string host)
      : Napi::AsyncWorker(callback),
        loaded_(loaded),
        url_(std::move(url)),
        host_(std::move(host)) {}

  void Execute() override {
    std::lock_guard<std::mutex> lock(loaded_.in_use);
    result_ = loaded_.script->FindProxy(url_, host_);
  }

  void OnOK() override {
    const char* outcomes[] = {"answer", "threw", "timedOut", "outOfMemory", "notAString"};
    Callback().Call({Napi::String::New(Env(), outcomes[static_cast<int>(result_.outcome)]),
                     Napi::String::New(Env(), result_.text)});
  }

 private:
  LoadedScript& loaded_;
  std::string url_;
  std::string host_;
  PacResult result_;
};

Napi::Value FindProxyAsync(const Napi::CallbackInfo& info) {
  auto* worker = new FindWorker(info[3].As<Napi::Function>(), ScriptOf(info[0]),
                                info[1].As<Napi::String>(), info[2].As<Napi::String>());
  worker->Queue();
  return info.Env().Undefined();
}

Napi::Object Init(Napi::Env env, Napi::Object exports) {
  exports.Set("load", Napi::Function::New(env, Load));
  exports.Set("findProxy", Napi::Function::New(env, FindProxy));
  exports.Set("findProxyAsync", Napi::Function::New(env, FindProxyAsync));
  return exports;
}

}  // namespace

NODE_API_MODULE(pac_engine_bench, Init)
