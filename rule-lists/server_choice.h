#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "rule-lists/proxy_rule_list.h"

namespace norvo::qvlibrary::nodeproxyresolver {

struct ServerChoice {
  std::string server;
  std::string errors;  // ProxyRuleList::ErrorsText() of the parsed rules, or the empty-rules note.
};

// The bytes of `url` before its first ':', or the whole of `url` when it has none. Not folded,
// trimmed or validated: it only has to match a rule-list key the way the host matches it.
std::string_view SchemeOf(std::string_view url);

// Picks the proxy server for `url` from a rule text it may change: the entry for the URL's
// scheme (compared exactly as written), else the default entry, else the URL itself. Empty rules
// give no server and a note saying so. The rules are parsed where they stand (keys lower-cased
// in place) and nothing is allocated for ordinary lists: server() and errors() are views into
// the rules, the URL, the choice itself or static text, valid while all three live.
class ServerChoiceInPlace {
 public:
  ServerChoiceInPlace(char* rules, std::size_t rules_size, std::string_view url);

  std::string_view server() const { return server_; }
  std::string_view errors() const { return errors_; }

 private:
  ProxyRuleList list_;
  std::string_view server_;
  std::string_view errors_;
};

// The same choice over texts it leaves alone, with the answers copied out.
ServerChoice ChooseServer(std::string_view rules, std::string_view url);

}  // namespace norvo::qvlibrary::nodeproxyresolver
