#include "rule-lists/server_choice.h"

#include "rule-lists/proxy_rule_list.h"

namespace norvo::qvlibrary::nodeproxyresolver {

std::string SchemeOf(std::string_view url) { return std::string(url.substr(0, url.find(':'))); }

ServerChoice ChooseServer(const std::string& rules, const std::string& url) {
  if (rules.empty()) {
    return {std::string(), "Proxy server as defined in Internet Options is empty."};
  }
  ProxyRuleList list(rules);
  list.Parse();

  const std::string scheme = SchemeOf(url);
  const std::string* for_scheme = scheme.empty() ? nullptr : list.Find(scheme);
  ServerChoice choice{for_scheme ? *for_scheme : list.DefaultServer(), list.ErrorsText()};
  // With no usable entry the URL itself is the answer, as the host reports it.
  if (choice.server.empty()) choice.server = url;
  return choice;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
