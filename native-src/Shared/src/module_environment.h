#pragma once

#include <napi.h>

#include <memory>

#include "native-src/Shared/src/deliveries_in_flight.h"

namespace norvo::qvlibrary::nodeproxyresolver {

class ProxyResolverDescriptor;

// What the module keeps for each environment, in Node-API's one instance-data slot: made on first
// use and deleted with the environment.
struct ModuleEnvironment {
  // Functions made on first use: GetServerURLFromRules' answer factory and the token delivery
  // (compiled_function.h), and the descriptor reader.
  Napi::FunctionReference rule_list_result_factory;
  Napi::FunctionReference descriptor_reader;
  Napi::FunctionReference token_delivery;
  // The descriptor whose fields the reader is handing over; set only during a read.
  ProxyResolverDescriptor* descriptor_being_read = nullptr;
  // Token deliveries in flight; shared with them, as a pool thread may finish one after the
  // environment has gone.
  std::shared_ptr<DeliveriesInFlight> negotiate_deliveries = std::make_shared<DeliveriesInFlight>();

  static ModuleEnvironment& Of(Napi::Env env);
};

}  // namespace norvo::qvlibrary::nodeproxyresolver
