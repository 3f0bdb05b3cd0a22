#pragma once

#include <napi.h>

#include <string>

namespace norvo::qvlibrary::nodeproxyresolver {

// The texts of a descriptor object, copied out of JavaScript so the record can travel to other
// threads. Each property is read as UTF-8 by an ordinary property read (getters and inherited
// properties count); anything but a string primitive (a String wrapper object too) gives the
// empty text, and no property is required. The password is wiped when a record is destroyed.
class ProxyResolverDescriptor {
 public:
  ProxyResolverDescriptor() = default;
  // Reads "spn", "username", "password", "domain" and "input", in that order. A getter that
  // throws ends the reads and leaves its exception pending; callers check
  // env.IsExceptionPending() and then discard the record.
  explicit ProxyResolverDescriptor(const Napi::Object& object);
  ProxyResolverDescriptor(const ProxyResolverDescriptor&) = default;
  // Hands the texts over without copying them, and wipes what of the password stays behind.
  ProxyResolverDescriptor(ProxyResolverDescriptor&& other) noexcept;
  ProxyResolverDescriptor& operator=(const ProxyResolverDescriptor&) = default;
  ~ProxyResolverDescriptor();

  std::string spn;
  std::string username;
  std::string password;
  std::string domain;
  std::string input;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver
