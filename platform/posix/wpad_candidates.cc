#include "platform/posix/wpad_candidates.h"

#include <algorithm>
#include <cctype>

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

namespace {

constexpr std::string_view kBlanks = " \t\r";

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  while (true) {
    const auto start = line.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    const auto end = line.find_first_of(kBlanks);
    words.push_back(line.substr(0, end));
    if (end == std::string_view::npos) break;
    line.remove_prefix(end);
  }
  return words;
}

std::string Normalized(std::string_view domain) {
  while (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
  std::string lower(domain);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// A label of a host name: letters, digits, hyphens and underscores, not empty. Anything else
// could not name a host and must not reach the resolver as one.
bool IsHostName(std::string_view name) {
  if (name.empty() || name.size() > 253) return false;
  std::size_t label = 0;
  for (const char c : name) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      continue;
    }
    const unsigned char u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '-' && c != '_') return false;
    if (++label > 63) return false;
  }
  return label != 0;
}

void AddWithParents(std::string_view domain, std::vector<std::string>& names) {
  const std::string normal = Normalized(domain);
  if (!IsHostName(normal)) return;
  std::string_view rest = normal;
  // Down to two labels: the last dot-free suffix is a top-level domain, no place for WPAD.
  while (rest.find('.') != std::string_view::npos) {
    std::string name = "wpad." + std::string(rest);
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(std::move(name));
    }
    rest.remove_prefix(rest.find('.') + 1);
  }
}

}  // namespace

std::vector<std::string> ResolverSearchDomains(std::string_view resolv_conf) {
  std::vector<std::string> domains;
  while (!resolv_conf.empty()) {
    const auto end = resolv_conf.find('\n');
    const std::vector<std::string_view> words = Words(resolv_conf.substr(0, end));
    resolv_conf = end == std::string_view::npos ? std::string_view() : resolv_conf.substr(end + 1);
    if (words.empty() || (words[0] != "search" && words[0] != "domain")) continue;
    domains.clear();
    const std::size_t last =
        words[0] == "domain" ? std::min<std::size_t>(words.size(), 2) : words.size();
    for (std::size_t i = 1; i < last; ++i) {
      if (words[i].front() == '#' || words[i].front() == ';') break;
      domains.emplace_back(words[i]);
    }
  }
  return domains;
}

std::vector<std::string> WpadHostNames(const std::vector<std::string>& search_domains,
                                       std::string_view fully_qualified_host) {
  std::vector<std::string> names;
  for (const std::string& domain : search_domains) {
    AddWithParents(domain, names);
  }
  const auto dot = fully_qualified_host.find('.');
  if (dot != std::string_view::npos) {
    AddWithParents(fully_qualified_host.substr(dot + 1), names);
  }
  return names;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
