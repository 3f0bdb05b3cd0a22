#pragma once

#include <memory>
#include <string>

namespace norvo::qvlibrary::nodeproxyresolver {

// The outcome of one token request: `error` is empty on success, and then `data` holds the token
// as one line of Base64.
struct NegotiateResponse {
  std::string error;
  std::string data;
  bool more = false;
};

// The work item of one request: copies of the texts it needs on the pool thread, and the response
// it gets there. Its owner derives from it to say where the response goes, and gets the request
// back with it, so that it can free the request on the thread that made it.
class NegotiateRequest {
 public:
  NegotiateRequest() = default;
  NegotiateRequest(const NegotiateRequest&) = delete;
  NegotiateRequest& operator=(const NegotiateRequest&) = delete;
  virtual ~NegotiateRequest();  // Wipes the password, in case nothing did before.

  // Called exactly once, with `response` filled in and the request itself: on a pool thread, or
  // at once on the queuing thread when nothing could be queued. The password is wiped by then.
  virtual void Deliver(std::unique_ptr<NegotiateRequest> self) = 0;

  std::string spn;
  std::string username;
  std::string password;
  std::string domain;
  NegotiateResponse response;
};

// Queues the first leg of a Negotiate exchange for `spn` on the work queue, with copies of the
// texts in `request`. Without a username the signed-in user's credentials are used.
void QueueNegotiateRequest(std::unique_ptr<NegotiateRequest> request, const std::string& spn,
                           const std::string& username, const std::string& password,
                           const std::string& domain);

}  // namespace norvo::qvlibrary::nodeproxyresolver
