#include <cctype>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/portable/pac/pac_script.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::pac {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool SameLetters(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != upper[i]) return false;
  }
  return true;
}

std::optional<ProxyKind> KindNamed(std::string_view name) {
  static constexpr std::pair<std::string_view, ProxyKind> kKinds[] = {
      {"DIRECT", ProxyKind::kDirect}, {"PROXY", ProxyKind::kProxy}, {"HTTP", ProxyKind::kProxy},
      {"HTTPS", ProxyKind::kHttps},   {"SOCKS", ProxyKind::kSocks}, {"SOCKS4", ProxyKind::kSocks4},
      {"SOCKS5", ProxyKind::kSocks5},
  };
  for (const auto& [kind_name, kind] : kKinds) {
    if (SameLetters(name, kind_name)) return kind;
  }
  return std::nullopt;
}

// One entry: "DIRECT" alone, or a kind, white space and a server that holds no white space.
std::optional<ProxyEntry> ParseEntry(std::string_view entry) {
  entry = Trim(entry);
  size_t kind_end = 0;
  while (kind_end < entry.size() && !IsSpace(entry[kind_end])) ++kind_end;
  std::optional<ProxyKind> kind = KindNamed(entry.substr(0, kind_end));
  std::string_view server = Trim(entry.substr(kind_end));
  if (!kind) return std::nullopt;
  if (*kind == ProxyKind::kDirect) {
    if (!server.empty()) return std::nullopt;
    return ProxyEntry{};
  }
  if (server.empty()) return std::nullopt;
  for (char c : server) {
    if (IsSpace(c)) return std::nullopt;
  }
  return ProxyEntry{*kind, std::string(server)};
}

}  // namespace

std::vector<ProxyEntry> ParsePacAnswer(std::string_view answer) {
  std::vector<ProxyEntry> entries;
  while (true) {
    size_t end = answer.find(';');
    if (std::optional<ProxyEntry> entry = ParseEntry(answer.substr(0, end))) {
      entries.push_back(std::move(*entry));
    }
    if (end == std::string_view::npos) break;
    answer.remove_prefix(end + 1);
  }
  return entries;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::pac
