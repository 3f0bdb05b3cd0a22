#include "rule-lists/proxy_rule_list.h"

#include <cassert>
#include <string_view>
#include <utility>

#include "rule-lists/separator_scan.h"

namespace norvo::qvlibrary::nodeproxyresolver {
namespace {

constexpr char kDefaultKey[] = "default";

// ASCII only, byte by byte: a locale-aware fold could change other bytes of a non-ASCII key.
void FoldAsciiUpper(std::string& key) {
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

}  // namespace

ProxyRuleList::ProxyRuleList(std::string text) : text_(std::move(text)) {}

void ProxyRuleList::Parse() {
  ForEachRuleToken(text_, [this](std::string_view token) {
    if (token.empty()) return;
    const std::size_t equals = token.find('=');
    if (equals == std::string_view::npos) {
      AddEntry(kDefaultKey, std::string(token));
      return;
    }
    std::string_view key = token.substr(0, equals);
    std::string_view server = token.substr(equals + 1);
    // "=server" and "key=" carry nothing usable; the host drops them silently too.
    if (key.empty() || server.empty()) return;
    AddEntry(std::string(key), std::string(server));
  });
}

void ProxyRuleList::AddEntry(std::string key, std::string server) {
  assert(!key.empty() && !server.empty());
  FoldAsciiUpper(key);
  if (entries_.find(key) != entries_.end()) {
    errors_.push_back("Duplicate entry in rule list " + server + ". \n");
    return;
  }
  entries_.emplace(std::move(key), std::move(server));
}

const std::string* ProxyRuleList::Find(const std::string& key) const {
  const auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

std::string ProxyRuleList::DefaultServer() const {
  const std::string* server = Find(kDefaultKey);
  return server ? *server : std::string();
}

std::string ProxyRuleList::ErrorsText() const {
  std::string text;
  for (const std::string& message : errors_) {
    text += '\n';
    text += message;
  }
  return text;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
