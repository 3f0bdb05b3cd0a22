#pragma once

#include "platform/fake/fake_diagnostics.h"
#include "platform/fake/fake_negotiate.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

// The scriptable services behind platform::System() in test builds. Tests script results
// through these members and read back what the subsystems did.
struct FakePlatform {
  FakeDiagnostics diagnostics;
  FakeNegotiate negotiate;
};

// The one fake of the process, the same object that platform::System() hands out.
FakePlatform& Fake();

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
