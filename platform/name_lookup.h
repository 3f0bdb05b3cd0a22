#pragma once

#include <cstdint>
#include <string>

namespace norvo::qvlibrary::nodeproxyresolver::platform {

// The resolver's answer for one host: its canonical name, or the resolver's error code.
struct CanonicalNameResult {
  int32_t status = 0;  // 0 on success, else the code getaddrinfo returned.
  std::string name;    // Set on success.
};

// NameLookup is introduced so that a host name can be turned into the name Kerberos clients ask
// a ticket for (getaddrinfo with AI_CANONNAME), over the system's resolver or a script. Blocks:
// callers run it off the JavaScript thread.
class NameLookup {
 public:
  virtual ~NameLookup() = default;
  virtual CanonicalNameResult CanonicalName(const std::string& host) = 0;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
