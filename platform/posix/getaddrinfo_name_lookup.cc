#include "platform/posix/getaddrinfo_name_lookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <memory>

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

CanonicalNameResult GetaddrinfoNameLookup::CanonicalName(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* found = nullptr;
  const int status = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (status != 0) {
    return {status, ""};
  }
  const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> answers(found, &freeaddrinfo);
  // Only the first answer carries the canonical name; without one the name stands as given.
  const char* canonical = answers->ai_canonname;
  return {0, canonical != nullptr && *canonical != '\0' ? canonical : host};
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
