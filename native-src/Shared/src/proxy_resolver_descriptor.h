#pragma once

#include <napi.h>

#include <string>

namespace norvo::qvlibrary::nodeproxyresolver {

// Reads one property of a descriptor object as UTF-8: getters and inherited properties count;
// anything but a string primitive (a String wrapper object too) gives the empty text.
std::string GetStringProperty(const Napi::Object& object, const char* key);

// The texts of a descriptor object, copied out of JavaScript so the record can travel to other
// threads. No property is required. The password is wiped when a record is destroyed.
class ProxyResolverDescriptor {
 public:
  ProxyResolverDescriptor() = default;
  // A getter that throws leaves its exception pending and its field (and every later one)
  // empty; callers check env.IsExceptionPending() before using the record.
  explicit ProxyResolverDescriptor(const Napi::Object& object);
  ProxyResolverDescriptor(const ProxyResolverDescriptor&) = default;
  ProxyResolverDescriptor& operator=(const ProxyResolverDescriptor&) = default;
  ~ProxyResolverDescriptor();

  std::string spn;
  std::string username;
  std::string password;
  std::string domain;
  std::string input;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver
