#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

// The domains resolv.conf names for the resolver's search: the last "search" or "domain" line
// wins, as in the C library's resolver (the two replace each other).
std::vector<std::string> ResolverSearchDomains(std::string_view resolv_conf);

// The WPAD host names to try, in order: "wpad." before each domain of the search list and then
// of the host's own domain (its fully qualified name without the first label), each followed by
// its parents down to two labels ("wpad.a.corp.example" then "wpad.corp.example", never
// "wpad.example"). Names are compared without regard to case and tried once each; a trailing
// dot is dropped.
std::vector<std::string> WpadHostNames(const std::vector<std::string>& search_domains,
                                       std::string_view fully_qualified_host);

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
