// Feeds arbitrary bytes to the rule-list code: the scan must agree with std::regex, the parse
// with the regex-based reference, and the results must keep their invariants.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "rule-lists/proxy_rule_list.h"
#include "rule-lists/rule_list_reference.h"
#include "rule-lists/separator_scan.h"
#include "rule-lists/server_choice.h"

namespace norvo::qvlibrary::nodeproxyresolver {
namespace {

// std::regex recurses once per matched byte and overflows the stack on separator runs of a few
// tens of thousands; longer inputs are checked for the invariants only.
constexpr std::size_t kRegexInputLimit = 8192;

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "rule-list fuzz check failed: %s\n", what);
  std::abort();
}

bool IsAsciiCapital(char c) { return c >= 'A' && c <= 'Z'; }

void CheckParse(const std::string& text) {
  std::string parsed_text = text;
  const ProxyRuleList list(parsed_text.data(), parsed_text.size());
  Require(parsed_text.size() == text.size(), "text keeps its length");
  for (std::size_t i = 0; i < text.size(); ++i) {
    Require(
        parsed_text[i] == text[i] || (IsAsciiCapital(text[i]) && parsed_text[i] == text[i] + 32),
        "parsing only lower-cases bytes in place");
  }
  std::map<std::string, std::string> entries;
  list.ForEachEntry([&entries, &list](std::string_view key, std::string_view server) {
    Require(!key.empty() && !server.empty(), "key and server non-empty");
    for (const char c : key) {
      Require(c != '=' && !IsAsciiCapital(c) && !IsRuleSeparator(c),
              "key folded, without '=' or separators");
    }
    for (const char c : server) Require(!IsRuleSeparator(c), "no separator in server");
    Require(list.Find(key) != nullptr && *list.Find(key) == server, "every entry is found");
    Require(entries.emplace(key, server).second, "every key listed once");
  });
  if (text.size() <= kRegexInputLimit) {
    Require(reference::ScannedRuleTokens(text) == reference::RegexRuleTokens(text),
            "scan tokens equal regex tokens");
    const reference::ParsedRules expected = reference::ParseWithRegexTokens(text);
    Require(entries == expected.entries, "entries equal the reference");
    Require(list.ErrorsText() == reference::JoinedErrors(expected.errors),
            "errors equal the reference");
  }
}

// The bytes before the first NUL are the rules, the bytes after it the URL.
void CheckChoice(const std::string& input) {
  const std::size_t cut = input.find('\0');
  const std::string rules = input.substr(0, cut);
  const std::string url = cut == std::string::npos ? std::string() : input.substr(cut + 1);
  const ServerChoice choice = ChooseServer(rules, url);
  if (rules.size() > kRegexInputLimit) return;
  const auto [server, errors] = reference::ChooseWithRegexTokens(rules, url);
  Require(choice.server == server, "server equals the reference's choice");
  Require(choice.errors == errors, "errors equal the reference's");
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  norvo::qvlibrary::nodeproxyresolver::CheckParse(input);
  norvo::qvlibrary::nodeproxyresolver::CheckChoice(input);
  return 0;
}
