#include "platform/fake/fake_platform.h"
#include "platform/never_destroyed.h"
#include "platform/platform.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform {

namespace fake {

// Never destroyed: watch threads may still wait on the fake when the process exits.
FakePlatform& Fake() {
  static NeverDestroyed<FakePlatform> platform;
  return platform.value;
}

}  // namespace fake

Services& System() {
  fake::FakePlatform& fake = fake::Fake();
  static Services services{fake.diagnostics,    fake.events,
                           fake.registry_watch, fake.address_change,
                           fake.threads,        fake.caller_context,
                           fake.winhttp,        fake.registry,
                           fake.language,       fake.certificate_stores,
                           fake.negotiate,      fake.negotiate,
                           fake.negotiate,      fake.name_lookup};
  return services;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
