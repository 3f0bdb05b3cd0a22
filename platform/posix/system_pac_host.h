#pragma once

#include <memory>

#include "platform/portable/pac/pac_script.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

// What proxy scripts' helpers ask of this system: names looked up with a deadline though
// getaddrinfo cannot be interrupted (deadline_lookup.h); a connected UDP socket that sends
// nothing for the outward interface; the system clock and the local time zone.
std::unique_ptr<pac::PacHost> MakeSystemPacHost();

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
