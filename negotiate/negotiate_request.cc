#include "negotiate/negotiate_request.h"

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
NegotiateResponse GenerateToken(NegotiateRequest& request) {
  platform::Services& system = platform::System();
  const platform::CredentialsResult credentials = AcquireNegotiateCredentials(
      system.sspi, kNegotiatePackage, request.username, request.domain, request.password);
  WipeSecret(request.password);  // Nothing needs it any more.
  if (credentials.status < 0) {
    return StatusFailure(kAcquireError, credentials.status);
  }

  std::vector<uint8_t> token;
  if (!system.sspi.AllocateTokenBuffer(kTokenBufferSize, token)) {
    return Failure(kAllocationError);
  }
  const platform::ContextResult context = system.sspi.InitializeSecurityContext(
      *credentials.credentials, request.spn, platform::kContextRequestConfidentiality, token);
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

// A delivery that throws has had its one call: it is not made again.
void Deliver(std::unique_ptr<NegotiateRequest> request, NegotiateResponse response) noexcept {
  WipeSecret(request->password);
  request->response = std::move(response);
  NegotiateRequest& delivered = *request;
  try {
    delivered.Deliver(std::move(request));
  } catch (...) {
  }
}

void RunQueuedRequest(void* context) {
  std::unique_ptr<NegotiateRequest> request(static_cast<NegotiateRequest*>(context));
  NegotiateResponse response;
  try {
    response = GenerateToken(*request);
  } catch (...) {
    response = Failure(kUnknownError);
  }
  Deliver(std::move(request), std::move(response));
}

}  // namespace

NegotiateRequest::~NegotiateRequest() { WipeSecret(password); }

void QueueNegotiateRequest(std::unique_ptr<NegotiateRequest> request, const std::string& spn,
                           const std::string& username, const std::string& password,
                           const std::string& domain) {
  try {
    request->spn = spn;
    request->username = username;
    request->password = password;
    request->domain = domain;
  } catch (...) {
    // A request that cannot be made cannot be queued either.
    Deliver(std::move(request), Failure(kQueueError));
    return;
  }
  if (platform::System().work_queue.QueueUserWorkItem(&RunQueuedRequest, request.get(),
                                                      platform::kTransferImpersonation)) {
    request.release();  // The routine owns it now.
    return;
  }
  Deliver(std::move(request), Failure(kQueueError));
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
