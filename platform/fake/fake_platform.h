#pragma once

#include "platform/fake/fake_address_change.h"
#include "platform/fake/fake_caller_context.h"
#include "platform/fake/fake_certificate_stores.h"
#include "platform/fake/fake_diagnostics.h"
#include "platform/fake/fake_events.h"
#include "platform/fake/fake_language.h"
#include "platform/fake/fake_name_lookup.h"
#include "platform/fake/fake_negotiate.h"
#include "platform/fake/fake_registry.h"
#include "platform/fake/fake_registry_watch.h"
#include "platform/fake/fake_script.h"
#include "platform/fake/fake_threads.h"
#include "platform/fake/fake_winhttp.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

// The scriptable services behind platform::System() in test builds. Tests script results
// through these members and read back what the subsystems did.
struct FakePlatform {
  FakeDiagnostics diagnostics;
  FakeScript script;  // declared before the fakes that read it
  FakeEvents events{script};
  FakeRegistryWatch registry_watch{events, script};
  FakeAddressChange address_change{events, script};
  FakeThreads threads{script};
  FakeCallerContextSource caller_context;
  FakeWinHttp winhttp;
  FakeRegistry registry;
  FakeLanguage language;
  FakeCertificateStores certificate_stores;
  FakeNegotiate negotiate;
  FakeNameLookup name_lookup;
};

// The one fake of the process, the same object that platform::System() hands out.
FakePlatform& Fake();

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
