#pragma once

#include "platform/name_lookup.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

// The C library's resolver: getaddrinfo with AI_CANONNAME, the first answer's canonical name.
class GetaddrinfoNameLookup final : public NameLookup {
 public:
  CanonicalNameResult CanonicalName(const std::string& host) override;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
