#include "native-src/Shared/src/module_environment.h"

#include <utility>

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

void MarkDeliveriesGone(void* deliveries) {
  static_cast<DeliveriesInFlight*>(deliveries)->MarkAllGone();
}

// Should the slot go before the hook has run, the environment is going all the same.
void DeleteModuleEnvironment(Napi::Env env, ModuleEnvironment* data) {
  const std::unique_ptr<ModuleEnvironment> owned(data);
  owned->negotiate_deliveries->MarkAllGone();
  napi_remove_env_cleanup_hook(env, MarkDeliveriesGone, owned->negotiate_deliveries.get());
}

}  // namespace

ModuleEnvironment& ModuleEnvironment::Of(Napi::Env env) {
  if (auto* data = env.GetInstanceData<ModuleEnvironment>()) {
    return *data;
  }
  auto data = std::make_unique<ModuleEnvironment>();
  // Node runs cleanup hooks as the environment goes and frees thread-safe functions only when
  // their handles close after them, so this hook comes first even for functions made later.
  napi_add_env_cleanup_hook(env, MarkDeliveriesGone, data->negotiate_deliveries.get());
  env.SetInstanceData<ModuleEnvironment, DeleteModuleEnvironment>(data.get());
  return *data.release();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
