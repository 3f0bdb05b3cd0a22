#pragma once

#include <functional>
#include <string>

namespace norvo::qvlibrary::nodeproxyresolver {

// The outcome of one token request: `error` is empty on success, and then `data` holds the token
// as one line of Base64.
struct NegotiateResponse {
  std::string error;
  std::string data;
  bool more = false;
};

// Receives the response once; the response lives only during the call, and the callback may
// take its texts.
using NegotiateCallback = std::function<void(NegotiateResponse*)>;

// The work item of one request, owning copies of everything it needs on the pool thread.
struct NegotiateRequest {
  NegotiateRequest(const std::string& spn, const std::string& username, const std::string& password,
                   const std::string& domain, NegotiateCallback&& callback);
  NegotiateRequest(const NegotiateRequest&) = delete;
  NegotiateRequest& operator=(const NegotiateRequest&) = delete;
  ~NegotiateRequest();

  std::string spn;
  std::string username;
  std::string password;
  std::string domain;
  NegotiateCallback callback;
};

// Queues the first leg of a Negotiate exchange for `spn` on the work queue. The callback is
// called exactly once: on a pool thread, or at once on this thread when nothing can be queued.
// Without a username the signed-in user's credentials are used.
void QueueNegotiateRequest(const std::string& spn, const std::string& username,
                           const std::string& password, const std::string& domain,
                           NegotiateCallback callback);

// The pool-thread routine: takes ownership of the request and calls its callback once.
void RunNegotiateRequest(NegotiateRequest* request);

}  // namespace norvo::qvlibrary::nodeproxyresolver
