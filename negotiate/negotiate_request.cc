#include "negotiate/negotiate_request.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "negotiate/security_leg.h"
#include "negotiate/token_encoding.h"
#include "platform/platform.h"
#include "platform/secret_wipe.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

using platform::SecurityStatus;

constexpr char kQueueError[] = "Error creating worker thread";
constexpr char kUnknownError[] = "Unknown exception trying to get negotiation token";

NegotiateResponse Failure(std::string error) {
  NegotiateResponse response;
  response.error = std::move(error);
  return response;
}

NegotiateResponse StatusFailure(const char* prefix, SecurityStatus status) {
  return Failure(StatusText(prefix, status));
}

// The handles are released when they leave scope, whichever way this returns.
NegotiateResponse GenerateToken(std::unique_ptr<NegotiateRequest> request) {
  platform::Services& system = platform::System();
  const platform::CredentialsResult credentials = AcquireNegotiateCredentials(
      system.sspi, request->username, request->domain, request->password);
  const std::string spn = std::move(request->spn);
  request.reset();  // Nothing needs the password any more: its destructor wipes it.
  if (credentials.status < 0) {
    return StatusFailure(kAcquireError, credentials.status);
  }

  std::vector<uint8_t> token;
  if (!system.sspi.AllocateTokenBuffer(kTokenBufferSize, token)) {
    return Failure(kAllocationError);
  }
  const platform::ContextResult context = system.sspi.InitializeSecurityContext(
      *credentials.credentials, spn, platform::kContextRequestConfidentiality, token);
  if (context.status < 0) {
    return StatusFailure(kInitializeError, context.status);
  }
  if (NeedsCompletion(context.status)) {
    const SecurityStatus completion = system.sspi.CompleteAuthToken(*context.context, token);
    if (completion < 0) {
      return StatusFailure(kAcquireError, completion);
    }
  }

  std::optional<std::string> encoded = EncodeTokenAsBase64(system.binary_to_string, token);
  if (!encoded) {
    return Failure(kEncodingError);
  }
  NegotiateResponse response;
  response.data = std::move(*encoded);
  response.more = ExpectsFurtherLeg(context.status);
  return response;
}

// A callback that throws has had its one call: it is not called again.
void Deliver(const NegotiateCallback& callback, NegotiateResponse response) noexcept {
  try {
    callback(&response);
  } catch (...) {
  }
}

void RunQueuedRequest(void* context) {
  RunNegotiateRequest(static_cast<NegotiateRequest*>(context));
}

}  // namespace

NegotiateRequest::NegotiateRequest(const std::string& spn_, const std::string& username_,
                                   const std::string& password_, const std::string& domain_,
                                   NegotiateCallback&& callback_)
    : spn(spn_),
      username(username_),
      password(password_),
      domain(domain_),
      callback(std::move(callback_)) {}

NegotiateRequest::~NegotiateRequest() { WipeSecret(password); }

void QueueNegotiateRequest(const std::string& spn, const std::string& username,
                           const std::string& password, const std::string& domain,
                           NegotiateCallback callback) {
  std::unique_ptr<NegotiateRequest> request;
  try {
    // The callback moves in last, so a copy that throws leaves it here.
    request =
        std::make_unique<NegotiateRequest>(spn, username, password, domain, std::move(callback));
  } catch (...) {
    // A request that cannot be made cannot be queued either.
  }
  if (request && platform::System().work_queue.QueueUserWorkItem(
                     &RunQueuedRequest, request.get(), platform::kTransferImpersonation)) {
    request.release();  // The routine owns it now.
    return;
  }
  if (request) {
    callback = std::move(request->callback);
  }
  request.reset();
  Deliver(callback, Failure(kQueueError));
}

void RunNegotiateRequest(NegotiateRequest* request) {
  std::unique_ptr<NegotiateRequest> owned(request);
  const NegotiateCallback callback = std::move(owned->callback);
  NegotiateResponse response;
  try {
    response = GenerateToken(std::move(owned));
  } catch (...) {
    response = Failure(kUnknownError);
  }
  Deliver(callback, std::move(response));
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
