#include "platform/fake/fake_negotiate.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/never_destroyed.h"
#include "platform/secret_wipe.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

namespace {

// The observer is a plain function, so its record is the process's; never destroyed, as a
// request may still wipe its copy while the process exits.
RecordLog<SecretWipe>& Wipes() {
  static NeverDestroyed<RecordLog<SecretWipe>> wipes;
  return wipes.value;
}

void RecordWipe(const void* storage, size_t bytes) {
  if (bytes == 0 || !keeping_records.load(std::memory_order_relaxed)) {
    return;  // Nothing was there to wipe, so there is nothing to prove; or no record is kept.
  }
  const auto* first = static_cast<const unsigned char*>(storage);
  const bool zeroed =
      std::all_of(first, first + bytes, [](unsigned char byte) { return byte == 0; });
  Wipes().Add({reinterpret_cast<uintptr_t>(storage), bytes, zeroed});
}

// A recognisable token: the NTLM signature, then bytes counting up.
void FillToken(std::vector<uint8_t>& token, size_t length) {
  static constexpr char kSignature[] = "NTLMSSP";
  token.resize(length);
  for (size_t i = 0; i < token.size(); ++i) {
    token[i] =
        i < sizeof kSignature ? static_cast<uint8_t>(kSignature[i]) : static_cast<uint8_t>(i);
  }
}

}  // namespace

// Counts itself in and out of the fake's open handles.
class FakeNegotiate::Handle final : public SecurityHandle {
 public:
  explicit Handle(FakeNegotiate& owner) : owner_(owner) { ++owner_.open_handles_; }
  ~Handle() override { --owner_.open_handles_; }

 private:
  FakeNegotiate& owner_;
};

// A queued routine with the fake that counts it until it returns.
struct FakeNegotiate::CountedWork {
  FakeNegotiate& owner;
  WorkRoutine routine;
  void* context;
};

void FakeNegotiate::RunCounted(void* work) {
  const std::unique_ptr<CountedWork> counted(static_cast<CountedWork*>(work));
  counted->routine(counted->context);
  --counted->owner.pending_work_;
}

FakeNegotiate::FakeNegotiate() { secret_wipe_observer.store(&RecordWipe); }

std::vector<SecretWipe> FakeNegotiate::TakeSecretWipes() { return Wipes().Take(); }

void FakeNegotiate::SetScript(const NegotiateScript& script) {
  script_.SetDefault(kEveryCall, script);
}

void FakeNegotiate::Reset() {
  script_.Clear();
  calls_.Take();
  TakeSecretWipes();
  ReleaseWork();
}

void FakeNegotiate::HoldWork() {
  std::lock_guard<std::mutex> lock(hold_mutex_);
  work_held_ = true;
}

void FakeNegotiate::ReleaseWork() {
  {
    std::lock_guard<std::mutex> lock(hold_mutex_);
    work_held_ = false;
  }
  work_released_.notify_all();
}

int FakeNegotiate::PendingWork() const { return pending_work_.load(); }

// Work that finds no hold goes on without the lock, so that requests never queue behind it.
void FakeNegotiate::WaitWhileHeld() {
  if (!work_held_.load()) {
    return;
  }
  std::unique_lock<std::mutex> lock(hold_mutex_);
  work_released_.wait(lock, [this] { return !work_held_.load(); });
}

std::vector<NegotiateCall> FakeNegotiate::TakeCalls() { return calls_.Take(); }

int FakeNegotiate::OpenHandles() const { return open_handles_.load(); }

NegotiateScript FakeNegotiate::Script() { return script_.Take(kEveryCall); }

void FakeNegotiate::Record(NegotiateCall call) { calls_.Add(std::move(call)); }

void FakeNegotiate::ThrowIfScripted(const NegotiateScript& script, ThrowPoint point) {
  if (script.throw_point == point) {
    throw std::runtime_error("scripted failure");
  }
}

CredentialsResult FakeNegotiate::AcquireCredentialsHandle(const std::string& package,
                                                          uint32_t credential_use,
                                                          const AuthIdentity* identity) {
  NegotiateCall call{"AcquireCredentialsHandle", package, credential_use, identity != nullptr, 0};
  if (identity != nullptr) {
    for (const std::string* part : {&identity->user, &identity->domain, &identity->password}) {
      call.text.append(1, '|').append(*part);
    }
    call.password_address = reinterpret_cast<uintptr_t>(identity->password.data());
  }
  Record(std::move(call));
  WaitWhileHeld();
  const NegotiateScript script = Script();
  ThrowIfScripted(script, ThrowPoint::kAcquire);
  const SecurityStatus status =
      package == script.missing_package ? kSecESecpkgNotFound : script.acquire_status;
  if (status < 0) {
    return {status, nullptr};
  }
  return {status, std::make_unique<Handle>(*this)};
}

bool FakeNegotiate::AllocateTokenBuffer(size_t size, std::vector<uint8_t>& buffer) {
  Record({"AllocateTokenBuffer", "", 0, false, size});
  if (Script().allocation_fails) {
    return false;
  }
  buffer.assign(size, 0);
  return true;
}

ContextResult FakeNegotiate::InitializeSecurityContext(SecurityHandle& /*credentials*/,
                                                       const std::string& target_name,
                                                       uint32_t context_requirements,
                                                       std::vector<uint8_t>& token) {
  Record({"InitializeSecurityContext", target_name, context_requirements, false, token.size()});
  const NegotiateScript script = Script();
  ThrowIfScripted(script, ThrowPoint::kInitialize);
  if (script.token_length > token.size()) {
    return {kSecEBufferTooSmall, nullptr};
  }
  if (script.initialize_status < 0) {
    return {script.initialize_status, nullptr};
  }
  FillToken(token, script.token_length);
  return {script.initialize_status, std::make_unique<Handle>(*this)};
}

SecurityStatus FakeNegotiate::ContinueSecurityContext(
    SecurityHandle& /*credentials*/, SecurityHandle& /*context*/, const std::string& target_name,
    uint32_t context_requirements, const std::vector<uint8_t>& input, std::vector<uint8_t>& token) {
  Record({"ContinueSecurityContext", target_name + "|" + std::string(input.begin(), input.end()),
          context_requirements, false, token.size()});
  const NegotiateScript script = Script();
  ThrowIfScripted(script, ThrowPoint::kContinue);
  if (script.continue_token_length > token.size()) {
    return kSecEBufferTooSmall;
  }
  if (script.continue_status >= 0) {
    FillToken(token, script.continue_token_length);
  }
  return script.continue_status;
}

SecurityStatus FakeNegotiate::CompleteAuthToken(SecurityHandle& /*context*/,
                                                std::vector<uint8_t>& token) {
  Record({"CompleteAuthToken", "", 0, false, token.size()});
  const NegotiateScript script = Script();
  ThrowIfScripted(script, ThrowPoint::kComplete);
  return script.complete_status;
}

bool FakeNegotiate::CryptBinaryToString(const uint8_t* bytes, uint32_t byte_count, uint32_t flags,
                                        char* text, uint32_t* length) {
  Record({"CryptBinaryToString", "", flags, false, text == nullptr ? 0 : *length});
  const NegotiateScript script = Script();
  ThrowIfScripted(script, ThrowPoint::kEncode);
  if (text == nullptr) {
    return !script.measure_fails &&
           encoder_.CryptBinaryToString(bytes, byte_count, flags, text, length);
  }
  if (script.encode_fails) {
    return false;
  }
  if (script.encode_without_terminator) {
    std::memset(text, 'A', *length);
    return true;  // `length` still says the whole buffer.
  }
  const uint32_t room = *length;
  if (!encoder_.CryptBinaryToString(bytes, byte_count, flags, text, length)) {
    return false;
  }
  if (script.encode_overreports) {
    *length = room + 1;
  }
  return true;
}

bool FakeNegotiate::QueueUserWorkItem(WorkRoutine routine, void* context, uint32_t flags) {
  Record({"QueueUserWorkItem", "", flags, false, 0});
  if (Script().queue_fails) {
    return false;
  }
  auto work = std::make_unique<CountedWork>(CountedWork{*this, routine, context});
  ++pending_work_;
  if (pool_.QueueUserWorkItem(&RunCounted, work.get(), flags)) {
    work.release();  // RunCounted owns it now.
    return true;
  }
  --pending_work_;
  return false;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
