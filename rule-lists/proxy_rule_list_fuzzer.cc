// Feeds arbitrary bytes to the rule-list code: the scan must agree with std::regex, the parse
// with the regex-based reference, and the results must keep their invariants.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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

bool HasSeparator(const std::string& s) {
  for (const char c : s) {
    if (IsRuleSeparator(c)) return true;
  }
  return false;
}

void CheckParse(const std::string& text) {
  ProxyRuleList list(text);
  list.Parse();
  Require(list.text() == text, "text kept as passed");
  for (const auto& [key, server] : list.entries()) {
    Require(!key.empty() && !server.empty(), "key and server non-empty");
    Require(!HasSeparator(key) && !HasSeparator(server), "no separator in key or server");
    for (const char c : key) {
      Require(c != '=' && !(c >= 'A' && c <= 'Z'), "key folded and without '='");
    }
  }
  if (text.size() <= kRegexInputLimit) {
    Require(reference::ScannedRuleTokens(text) == reference::RegexRuleTokens(text),
            "scan tokens equal regex tokens");
    const reference::ParsedRules expected = reference::ParseWithRegexTokens(text);
    Require(list.entries() == expected.entries, "entries equal the reference");
    Require(list.errors() == expected.errors, "errors equal the reference");
  }
}

// The bytes before the first NUL are the rules, the bytes after it the URL.
void CheckChoice(const std::string& input) {
  const std::size_t cut = input.find('\0');
  const std::string rules = input.substr(0, cut);
  const std::string url = cut == std::string::npos ? std::string() : input.substr(cut + 1);
  const ServerChoice choice = ChooseServer(rules, url);
  if (rules.empty()) {
    Require(choice.server.empty() &&
                choice.errors == "Proxy server as defined in Internet Options is empty.",
            "empty rules give no server");
    return;
  }
  ProxyRuleList list(rules);
  list.Parse();
  Require(choice.errors == list.ErrorsText(), "choice carries the parse errors");
  bool from_entries = false;
  for (const auto& entry : list.entries()) from_entries |= entry.second == choice.server;
  Require(from_entries || choice.server == url, "server is an entry or the URL");
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  norvo::qvlibrary::nodeproxyresolver::CheckParse(input);
  norvo::qvlibrary::nodeproxyresolver::CheckChoice(input);
  return 0;
}
