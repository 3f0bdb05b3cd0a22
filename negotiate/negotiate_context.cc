#include "negotiate/negotiate_context.h"

#include "negotiate/security_leg.h"
#include "negotiate/token_encoding.h"
#include "platform/platform.h"
#include "platform/secret_wipe.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

using platform::SecurityStatus;

constexpr char kUnknownError[] = "Unknown exception trying to get negotiation token";

// Mutual authentication on top of the first-leg flags, so that a Kerberos server's final token
// proves the server.
constexpr uint32_t kContextRequirements =
    platform::kContextRequestConfidentiality | platform::kContextRequestMutualAuth;

NegotiateStep Failure(std::string error) {
  NegotiateStep step;
  step.error = std::move(error);
  return step;
}

}  // namespace

NegotiateContext::NegotiateContext(const std::string& spn, const std::string& username,
                                   const std::string& password, const std::string& domain,
                                   const std::string& package)
    : spn_(spn), package_(package), username_(username), password_(password), domain_(domain) {}

NegotiateContext::~NegotiateContext() { Release(); }

std::optional<std::string> NegotiateContext::BeginStep(bool with_challenge) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_) return kStepRunningError;
  switch (stage_) {
    case Stage::kClosed:
      return kContextClosedError;
    case Stage::kDone:
      return kContextDoneError;
    case Stage::kFailed:
      return kContextFailedError;
    case Stage::kFirstLeg:
      if (with_challenge) return kFirstStepChallengeError;
      break;
    case Stage::kLaterLeg:
      if (!with_challenge) return kLaterStepChallengeError;
      break;
  }
  running_ = true;
  claimed_first_leg_ = stage_ == Stage::kFirstLeg;
  return std::nullopt;
}

NegotiateStep NegotiateContext::RunStep(const std::vector<uint8_t>& challenge) {
  bool first_leg;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Closed between the claim and now: the package is not reached at all.
    if (stage_ == Stage::kClosed) {
      running_ = false;
      return Failure(kContextClosedError);
    }
    first_leg = claimed_first_leg_;
  }
  NegotiateStep step;
  try {
    step = first_leg ? FirstLeg() : LaterLeg(challenge);
  } catch (...) {
    step = Failure(kUnknownError);
  }
  if (!step.error.empty()) {
    Release();
    EndStep(Stage::kFailed);
  } else {
    EndStep(step.done ? Stage::kDone : Stage::kLaterLeg);
  }
  return step;
}

void NegotiateContext::EndStep(Stage next) {
  bool closed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    closed = stage_ == Stage::kClosed;
    if (!closed) stage_ = next;
  }
  if (closed) Release();
}

void NegotiateContext::AbandonStep() {
  EndStep(claimed_first_leg_ ? Stage::kFirstLeg : Stage::kLaterLeg);
}

void NegotiateContext::Close() {
  bool running;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stage_ = Stage::kClosed;
    running = running_;
  }
  // The running step owns the handles until it ends; EndStep then releases them.
  if (!running) Release();
}

void NegotiateContext::Release() {
  context_.reset();  // The context before the credentials it was made with.
  credentials_.reset();
  WipeSecret(password_);
}

NegotiateStep NegotiateContext::FirstLeg() {
  platform::Sspi& sspi = platform::System().sspi;
  platform::CredentialsResult credentials =
      AcquireNegotiateCredentials(sspi, package_, username_, domain_, password_);
  WipeSecret(password_);  // The credentials hold what the package needs.
  if (credentials.status < 0) {
    return Failure(StatusText(kAcquireError, credentials.status));
  }
  credentials_ = std::move(credentials.credentials);

  std::vector<uint8_t> token;
  if (!sspi.AllocateTokenBuffer(kTokenBufferSize, token)) {
    return Failure(kAllocationError);
  }
  platform::ContextResult context =
      sspi.InitializeSecurityContext(*credentials_, spn_, kContextRequirements, token);
  if (context.status < 0) {
    return Failure(StatusText(kInitializeError, context.status));
  }
  context_ = std::move(context.context);
  return Finish(context.status, token);
}

NegotiateStep NegotiateContext::LaterLeg(const std::vector<uint8_t>& challenge) {
  platform::Sspi& sspi = platform::System().sspi;
  std::vector<uint8_t> token;
  if (!sspi.AllocateTokenBuffer(kTokenBufferSize, token)) {
    return Failure(kAllocationError);
  }
  const SecurityStatus status = sspi.ContinueSecurityContext(
      *credentials_, *context_, spn_, kContextRequirements, challenge, token);
  if (status < 0) {
    return Failure(StatusText(kInitializeError, status));
  }
  return Finish(status, token);
}

NegotiateStep NegotiateContext::Finish(SecurityStatus status, std::vector<uint8_t>& token) {
  platform::Services& system = platform::System();
  if (NeedsCompletion(status)) {
    const SecurityStatus completion = system.sspi.CompleteAuthToken(*context_, token);
    if (completion < 0) {
      return Failure(StatusText(kAcquireError, completion));
    }
  }
  NegotiateStep step;
  step.done = !ExpectsFurtherLeg(status);
  // A package that has nothing more to say leaves no token to encode.
  if (!token.empty()) {
    std::optional<std::string> encoded = EncodeTokenAsBase64(system.binary_to_string, token);
    if (!encoded) {
      return Failure(kEncodingError);
    }
    step.token = std::move(*encoded);
  }
  return step;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
