#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/binary_to_string.h"
#include "platform/fake/call_log.h"
#include "platform/fake/script.h"
#include "platform/portable/base64_lines.h"
#include "platform/portable/worker_pool.h"
#include "platform/sspi.h"
#include "platform/work_queue.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

// Where a scripted exception is thrown from.
enum class ThrowPoint { kNowhere, kAcquire, kInitialize, kContinue, kComplete, kEncode };

// What the next requests meet; the script holds until it is changed or reset.
struct NegotiateScript {
  bool queue_fails = false;
  SecurityStatus acquire_status = kSecEOk;
  // A package by this name is not installed: acquiring its credentials fails as SSPI's would.
  std::string missing_package;
  bool allocation_fails = false;
  // Used when the token fits the buffer; a longer token gives kSecEBufferTooSmall, as a package
  // does when the caller's buffer is too small.
  SecurityStatus initialize_status = kSecIContinueNeeded;
  uint32_t token_length = 40;
  // A later leg's status, and the length of the token it leaves (a final leg often leaves none).
  SecurityStatus continue_status = kSecEOk;
  uint32_t continue_token_length = 0;
  SecurityStatus complete_status = kSecEOk;
  bool measure_fails = false;              // The encoder's first call fails.
  bool encode_fails = false;               // The encoder's second call fails.
  bool encode_overreports = false;         // The second call reports more than the room it had.
  bool encode_without_terminator = false;  // The text fills the buffer, with no NUL at all.
  ThrowPoint throw_point = ThrowPoint::kNowhere;
};

// One call that reached the fake, with what the subsystem passed.
struct NegotiateCall {
  std::string_view operation;  // a literal: recording it allocates nothing
  // Package, target name (for a later leg with the input token's bytes after a "|"), or for an
  // identity "user|domain|password".
  std::string text;
  uint32_t flags = 0;
  bool with_identity = false;
  size_t buffer_size = 0;
  uintptr_t password_address = 0;  // With an identity: where the password the package got lay.
};

// One wipe of a secret as the wipe reported it: where it lay, its size in bytes, and whether
// every byte was zero by then.
struct SecretWipe {
  uintptr_t address = 0;
  size_t bytes = 0;
  bool zeroed = false;
};

// SSPI, CryptBinaryToStringA and QueueUserWorkItem as one script, because a request's run
// crosses all three: every call reads the same standing script, so it is kept under one key.
// Calls are kept as typed records, since tests compare their sizes and addresses. Requests run
// on real threads, so every member is guarded.
class FakeNegotiate final : public Sspi, public BinaryToString, public WorkQueue {
 public:
  FakeNegotiate();  // Starts watching every wipe of a secret in the process.

  void SetScript(const NegotiateScript& script);
  // Default script, no calls or wipes recorded, work let go. Open handles are kept.
  void Reset();
  // While held, a request's pool thread waits in its first call, so that a test can end what
  // made the request before the request answers.
  void HoldWork();
  void ReleaseWork();
  int PendingWork() const;  // Work queued whose routine has not yet returned.
  std::vector<NegotiateCall> TakeCalls();
  int OpenHandles() const;                    // Credentials and contexts not yet released.
  std::vector<SecretWipe> TakeSecretWipes();  // Every thread's wipes since the last take.

  CredentialsResult AcquireCredentialsHandle(const std::string& package, uint32_t credential_use,
                                             const AuthIdentity* identity) override;
  bool AllocateTokenBuffer(size_t size, std::vector<uint8_t>& buffer) override;
  ContextResult InitializeSecurityContext(SecurityHandle& credentials,
                                          const std::string& target_name,
                                          uint32_t context_requirements,
                                          std::vector<uint8_t>& token) override;
  SecurityStatus ContinueSecurityContext(SecurityHandle& credentials, SecurityHandle& context,
                                         const std::string& target_name,
                                         uint32_t context_requirements,
                                         const std::vector<uint8_t>& input,
                                         std::vector<uint8_t>& token) override;
  SecurityStatus CompleteAuthToken(SecurityHandle& context, std::vector<uint8_t>& token) override;
  bool CryptBinaryToString(const uint8_t* bytes, uint32_t byte_count, uint32_t flags, char* text,
                           uint32_t* length) override;
  bool QueueUserWorkItem(WorkRoutine routine, void* context, uint32_t flags) override;

 private:
  class Handle;
  struct CountedWork;
  static void RunCounted(void* work);

  NegotiateScript Script();
  void Record(NegotiateCall call);
  static void ThrowIfScripted(const NegotiateScript& script, ThrowPoint point);
  void WaitWhileHeld();

  enum ScriptKey { kEveryCall };

  fake::Script<ScriptKey, NegotiateScript> script_;
  RecordLog<NegotiateCall> calls_;
  std::atomic<int> open_handles_{0};
  std::atomic<int> pending_work_{0};
  std::mutex hold_mutex_;  // For waiting on the hold; work_held_ changes under it.
  std::atomic<bool> work_held_{false};
  std::condition_variable work_released_;
  portable::Base64Lines encoder_;
  portable::WorkerPool pool_;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
