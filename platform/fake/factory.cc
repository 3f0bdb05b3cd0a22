#include "platform/fake/fake_platform.h"
#include "platform/platform.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform {

namespace fake {

FakePlatform& Fake() {
  static FakePlatform platform;
  return platform;
}

}  // namespace fake

Services& System() {
  fake::FakePlatform& fake = fake::Fake();
  static Services services{fake.diagnostics, fake.events, fake.registry_watch, fake.address_change,
                           fake.threads};
  return services;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
