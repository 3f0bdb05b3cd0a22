#pragma once

#include "platform/fake/fake_certificate_stores.h"
#include "platform/fake/fake_diagnostics.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

// The scriptable services behind platform::System() in test builds. Tests script results
// through these members and read back what the subsystems did.
struct FakePlatform {
  FakeDiagnostics diagnostics;
  FakeCertificateStores certificate_stores;
};

// The one fake of the process, the same object that platform::System() hands out.
FakePlatform& Fake();

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
