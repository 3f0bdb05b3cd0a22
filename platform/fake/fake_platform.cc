#include "platform/fake/fake_platform.h"

#include <tuple>

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

namespace {

auto Fields(const FakeLedger& ledger) {
  return std::tie(ledger.sessions, ledger.keys, ledger.handles, ledger.threads,
                  ledger.notifications, ledger.held_notifications, ledger.security_handles,
                  ledger.certificate_handles);
}

}  // namespace

bool FakeLedger::operator==(const FakeLedger& other) const {
  return Fields(*this) == Fields(other);
}

void FakePlatform::Reset() {
  SetRecording(true);
  script.Clear();
  diagnostics.TakeLines();
  winhttp.Reset();
  registry.Reset();
  language.Set(0x0409, 0x0409);  // English (United States)
  certificate_stores.Reset();
  negotiate.Reset();
  name_lookup.Reset();
}

FakeLedger FakePlatform::Ledger() {
  FakeLedger ledger;
  ledger.sessions = winhttp.OpenSessions();
  ledger.keys = registry.OpenKeys();
  ledger.handles = events.OpenHandleCount();
  ledger.threads = threads.RunningCount();
  ledger.notifications = address_change.PendingCount();
  ledger.held_notifications = address_change.HeldCount();
  ledger.security_handles = negotiate.OpenHandles();
  ledger.certificate_handles = certificate_stores.OpenHandles();
  return ledger;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
