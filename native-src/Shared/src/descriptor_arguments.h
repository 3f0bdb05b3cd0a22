#pragma once

#include <napi.h>

#include <optional>

#include "native-src/Shared/src/proxy_resolver_descriptor.h"

namespace norvo::qvlibrary::nodeproxyresolver {

// The arguments of an entry called with (descriptor, callback): tests the descriptor, opens
// `scope` (the entry's, so that it lasts the whole call), tests the callback and reads the
// descriptor. The descriptor test comes before any handle scope. Empty when an argument error
// was thrown or a getter's exception is pending; the call must then make no request.
std::optional<ProxyResolverDescriptor> ReadDescriptorArguments(
    const Napi::CallbackInfo& info, std::optional<Napi::EscapableHandleScope>& scope);

}  // namespace norvo::qvlibrary::nodeproxyresolver
