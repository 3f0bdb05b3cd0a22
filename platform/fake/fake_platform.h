#pragma once

#include <cstddef>

#include "platform/fake/call_log.h"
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

// What a run holds open across every fake; all zero once the code has released everything.
struct FakeLedger {
  int sessions = 0;                    // WinHTTP sessions
  int keys = 0;                        // registry keys opened for reading
  std::size_t handles = 0;             // events, and keys opened for a watch
  std::size_t threads = 0;             // started threads still running
  std::size_t notifications = 0;       // address notifications armed, not completed
  std::size_t held_notifications = 0;  // address notifications the code still holds
  int security_handles = 0;            // credentials and contexts
  int certificate_handles = 0;         // stores, certificates and chains

  bool operator==(const FakeLedger& other) const;
};

// The scriptable services behind platform::System() in test builds. Tests script results
// through these members and read back what the subsystems did.
struct FakePlatform {
  // Every fake back to its defaults: no scripted outcomes, no recorded calls or lines, records
  // kept, gates open. What is open stays open, so that a ledger still shows it.
  void Reset();
  // Off: no fake records a call, a line or a wipe until it is turned on again or reset.
  static void SetRecording(bool on) { keeping_records.store(on, std::memory_order_relaxed); }
  FakeLedger Ledger();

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
