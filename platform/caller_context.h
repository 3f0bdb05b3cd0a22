#pragma once

#include <map>
#include <string>

namespace norvo::qvlibrary::nodeproxyresolver::platform {

// The part of the calling process's own state that a request needs, taken on the JavaScript
// thread when the request is queued and carried with it to the pool thread. Windows keeps the
// user's settings in per-user services that any thread may ask, so its backend captures nothing;
// the Linux backend reads the environment, which only the JavaScript thread may read safely
// (glibc does not synchronise getenv with the setenv behind process.env writes).
struct CallerContext {
  // Set, non-empty variables only.
  std::map<std::string, std::string> environment;
};

class CallerContextSource {
 public:
  virtual ~CallerContextSource() = default;

  // Called on the JavaScript thread only.
  virtual CallerContext Capture() = 0;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
