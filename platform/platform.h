#pragma once

#include "platform/address_change.h"
#include "platform/binary_to_string.h"
#include "platform/caller_context.h"
#include "platform/certificate_stores.h"
#include "platform/diagnostics.h"
#include "platform/events.h"
#include "platform/language.h"
#include "platform/name_lookup.h"
#include "platform/registry.h"
#include "platform/registry_watch.h"
#include "platform/sspi.h"
#include "platform/threads.h"
#include "platform/winhttp.h"
#include "platform/work_queue.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform {

// The operating-system services the subsystems may reach, one interface each. Subsystems call
// the operating system only through these; each interface is shaped after the Windows calls it
// stands for and takes and returns portable values.
struct Services {
  Diagnostics& diagnostics;
  Events& events;
  RegistryWatch& registry_watch;
  AddressChange& address_change;
  Threads& threads;
  CallerContextSource& caller_context;
  WinHttp& winhttp;
  Registry& registry;
  Language& language;
  CertificateStores& certificate_stores;
  Sspi& sspi;
  BinaryToString& binary_to_string;
  WorkQueue& work_queue;
  NameLookup& name_lookup;
};

// Supplied by exactly one backend folder (win32/, linux/ or fake/): the build links one of them.
// The services live as long as the process.
Services& System();

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
