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
  fake::FakePlatform& scripted = fake::Fake();
  static Services services{scripted.diagnostics, scripted.negotiate, scripted.negotiate,
                           scripted.negotiate};
  return services;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
