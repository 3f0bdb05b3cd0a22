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
  static Services services{fake.diagnostics, fake.caller_context, fake.winhttp, fake.registry,
                           fake.language};
  return services;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
