#pragma once

// Slow, obviously-right counterparts of the rule-list code, for tests and the fuzzer only.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvo::qvlibrary::nodeproxyresolver::reference {

// The tokens std::sregex_token_iterator yields for std::regex("[\\s;]+") with submatch -1.
// std::regex recurses once per matched byte: keep inputs to a few thousand bytes.
std::vector<std::string> RegexRuleTokens(const std::string& text);

// The tokens ForEachRuleToken visits, copied out so they can be compared.
std::vector<std::string> ScannedRuleTokens(std::string_view text);

struct ParsedRules {
  std::map<std::string, std::string> entries;
  std::vector<std::string> errors;
};

// The rule-list parse written over RegexRuleTokens, sharing no code with ProxyRuleList.
ParsedRules ParseWithRegexTokens(const std::string& text);

// The messages as one text: each preceded by a line feed.
std::string JoinedErrors(const std::vector<std::string>& messages);

// The server choice written over ParseWithRegexTokens: {server, errors}.
std::pair<std::string, std::string> ChooseWithRegexTokens(const std::string& rules,
                                                          const std::string& url);

}  // namespace norvo::qvlibrary::nodeproxyresolver::reference
