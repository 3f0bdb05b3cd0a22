#include "rule-lists/server_choice.h"

#include "rule-lists/text_buffer.h"

namespace norvo::qvlibrary::nodeproxyresolver {

std::string_view SchemeOf(std::string_view url) { return url.substr(0, url.find(':')); }

ServerChoiceInPlace::ServerChoiceInPlace(char* rules, std::size_t rules_size, std::string_view url)
    : list_(rules, rules_size) {
  if (rules_size == 0) {
    errors_ = "Proxy server as defined in Internet Options is empty.";
    return;
  }
  const std::string_view scheme = SchemeOf(url);
  const std::string_view* for_scheme = scheme.empty() ? nullptr : list_.Find(scheme);
  server_ = for_scheme ? *for_scheme : list_.DefaultServer();
  // With no usable entry the URL itself is the answer, as the host reports it.
  if (server_.empty()) server_ = url;
  errors_ = list_.ErrorsText();
}

ServerChoice ChooseServer(std::string_view rules, std::string_view url) {
  TextBuffer copy(rules);
  const ServerChoiceInPlace choice(copy.data(), copy.size(), url);
  return {std::string(choice.server()), std::string(choice.errors())};
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
