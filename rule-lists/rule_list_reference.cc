#include "rule-lists/rule_list_reference.h"

#include <locale>
#include <regex>

#include "rule-lists/separator_scan.h"

namespace norvo::qvlibrary::nodeproxyresolver::reference {

std::vector<std::string> RegexRuleTokens(const std::string& text) {
  static const std::regex separators("[\\s;]+");
  std::vector<std::string> tokens;
  for (std::sregex_token_iterator it(text.begin(), text.end(), separators, -1), end; it != end;
       ++it) {
    tokens.push_back(it->str());
  }
  return tokens;
}

std::vector<std::string> ScannedRuleTokens(std::string_view text) {
  std::vector<std::string> tokens;
  ForEachRuleToken(text, [&tokens](std::string_view token, std::size_t equals) {
    // The '=' reported must be the token's first; a wrong one spoils the token itself.
    tokens.emplace_back(equals == token.find('=') ? token : "<wrong '=' index>");
  });
  return tokens;
}

ParsedRules ParseWithRegexTokens(const std::string& text) {
  ParsedRules parsed;
  for (const std::string& token : RegexRuleTokens(text)) {
    if (token.empty()) continue;
    std::string key = "default";
    std::string server = token;
    if (const std::size_t equals = token.find('='); equals != std::string::npos) {
      key = token.substr(0, equals);
      server = token.substr(equals + 1);
      if (key.empty() || server.empty()) continue;
    }
    for (char& c : key) c = std::tolower(c, std::locale::classic());
    if (!parsed.entries.try_emplace(key, server).second) {
      parsed.errors.push_back("Duplicate entry in rule list " + server + ". \n");
    }
  }
  return parsed;
}

std::string JoinedErrors(const std::vector<std::string>& messages) {
  std::string text;
  for (const std::string& message : messages) text += "\n" + message;
  return text;
}

std::pair<std::string, std::string> ChooseWithRegexTokens(const std::string& rules,
                                                          const std::string& url) {
  if (rules.empty()) return {"", "Proxy server as defined in Internet Options is empty."};
  const ParsedRules parsed = ParseWithRegexTokens(rules);
  const std::string scheme = url.substr(0, url.find(':'));
  std::string server;
  if (const auto it = parsed.entries.find(scheme); !scheme.empty() && it != parsed.entries.end()) {
    server = it->second;
  } else if (const auto fallback = parsed.entries.find("default");
             fallback != parsed.entries.end()) {
    server = fallback->second;
  } else {
    server = url;
  }
  return {server, JoinedErrors(parsed.errors)};
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::reference
