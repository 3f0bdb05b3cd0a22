#pragma once

#include <napi.h>

namespace norvo::qvlibrary::nodeproxyresolver {

inline constexpr char kExpectedCallback[] = "Expected a callback function";
inline constexpr char kExpectedDescriptor[] = "Expected a ProxyResolver descriptor";
inline constexpr char kExpectedRulesAndUrl[] =
    "Expected semicolon or space delimited rule list and an input URL";
inline constexpr char kExpectedArray[] = "Expected specified arg to be an array.";

// A missing argument reads as undefined, which is not a function.
inline bool IsCallback(const Napi::Value& value) { return value.IsFunction(); }

// Plain objects and arrays are descriptors; functions, null and primitives are not. One type
// query: Node-API's object type leaves out functions and null.
inline bool IsDescriptor(const Napi::Value& value) { return value.Type() == napi_object; }

// Argument errors are TypeErrors with a fixed message and no `code` property.
void ThrowArgumentError(Napi::Env env, const char* message);

}  // namespace norvo::qvlibrary::nodeproxyresolver
