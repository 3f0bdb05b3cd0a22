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
  static Services services{fake::Fake().diagnostics, fake::Fake().certificate_stores};
  return services;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
