#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

// What the resolver said of one name by the deadline.
struct LookupAnswer {
  enum class Status { kNoAnswer, kFound, kMissing };
  Status status = Status::kNoAnswer;
  std::string canonical_name;          // with kFound: the first answer's, else the name as given
  std::vector<std::string> addresses;  // with kFound: as text, in the resolver's order, once each
};

// The addresses asked for.
enum class LookupFamilies { kAll, kIpv4 };

// Looks every name up at once, each on a detached thread of its own (getaddrinfo cannot be
// interrupted), and waits until all have answered or the deadline has passed; a lookup still
// running then finishes on its own and its answer is dropped. At most a few lookups run at any
// time in the process: beyond them a name gets no answer, so a resolver that never answers
// cannot pile up threads.
std::vector<LookupAnswer> LookUpWithin(const std::vector<std::string>& names,
                                       std::chrono::milliseconds deadline,
                                       LookupFamilies families = LookupFamilies::kAll);

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
