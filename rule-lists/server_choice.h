#pragma once

#include <string>
#include <string_view>

namespace norvo::qvlibrary::nodeproxyresolver {

struct ServerChoice {
  std::string server;
  std::string errors;  // ProxyRuleList::ErrorsText() of the parsed rules, or the empty-rules note.
};

// The bytes of `url` before its first ':', or the whole of `url` when it has none. Not folded,
// trimmed or validated: it only has to match a rule-list key the way the host matches it.
std::string SchemeOf(std::string_view url);

// Picks the proxy server for `url` from the rule text `rules`: the entry for the URL's scheme
// (compared exactly as written), else the default entry, else the URL itself. Empty rules give
// no server and a note saying so.
ServerChoice ChooseServer(const std::string& rules, const std::string& url);

}  // namespace norvo::qvlibrary::nodeproxyresolver
