#pragma once

#include <napi.h>

#include <optional>

namespace norvo::qvlibrary::nodeproxyresolver {

// The arguments of an entry called with (descriptor, callback): tests the descriptor, opens
// `scope` (the entry's, so that it lasts the whole call) and tests the callback. The descriptor
// test comes before any handle scope. False when an argument error was thrown; the call must
// then make no request. The caller reads the descriptor itself, where the record is to live.
bool CheckDescriptorArguments(const Napi::CallbackInfo& info,
                              std::optional<Napi::EscapableHandleScope>& scope);

}  // namespace norvo::qvlibrary::nodeproxyresolver
