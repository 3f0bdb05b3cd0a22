#pragma once

#include "platform/certificate_stores.h"
#include "platform/diagnostics.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform {

// The operating-system services the subsystems may reach, one interface each. Subsystems call
// the operating system only through these; each interface is shaped after the Windows calls it
// stands for and takes and returns portable values.
struct Services {
  Diagnostics& diagnostics;
  CertificateStores& certificate_stores;
};

// Supplied by exactly one backend folder (win32/, linux/ or fake/): the build links one of them.
// The services live as long as the process.
Services& System();

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
