#pragma once

#include "platform/binary_to_string.h"
#include "platform/diagnostics.h"
#include "platform/sspi.h"
#include "platform/work_queue.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform {

// The operating-system services the subsystems may reach, one interface each. Subsystems call
// the operating system only through these; each interface is shaped after the Windows calls it
// stands for and takes and returns portable values.
struct Services {
  Diagnostics& diagnostics;
  Sspi& sspi;
  BinaryToString& binary_to_string;
  WorkQueue& work_queue;
};

// Supplied by exactly one backend folder (win32/, linux/ or fake/): the build links one of them.
// The services live as long as the process.
Services& System();

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
