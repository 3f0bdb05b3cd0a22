#pragma once

#include <napi.h>

#include <memory>

#include "native-src/Shared/src/deliveries_in_flight.h"

namespace norvo::qvlibrary::nodeproxyresolver {

// What the module keeps for each environment, in Node-API's one instance-data slot: made on first
// use and deleted with the environment.
struct ModuleEnvironment {
  // Functions compiled on first use (compiled_function.h): GetServerURLFromRules' answer
  // factory, the descriptor reader, the token result factory.
  Napi::FunctionReference rule_list_result_factory;
  Napi::FunctionReference descriptor_reader;
  Napi::FunctionReference token_result_factory;
  // Token deliveries in flight; shared with them, as a pool thread may finish one after the
  // environment has gone.
  std::shared_ptr<DeliveriesInFlight> negotiate_deliveries = std::make_shared<DeliveriesInFlight>();

  static ModuleEnvironment& Of(Napi::Env env);
};

}  // namespace norvo::qvlibrary::nodeproxyresolver
