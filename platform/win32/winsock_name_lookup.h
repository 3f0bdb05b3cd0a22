#pragma once

#include "platform/name_lookup.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

// Winsock's resolver: GetAddrInfoW with AI_CANONNAME, so that names outside ASCII survive.
class WinsockNameLookup final : public NameLookup {
 public:
  CanonicalNameResult CanonicalName(const std::string& host) override;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
