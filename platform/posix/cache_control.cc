#include "platform/posix/cache_control.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

namespace {

std::string_view Trimmed(std::string_view text) {
  const auto start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::optional<long long> Seconds(std::string_view digits) {
  if (digits.size() >= 2 && digits.front() == '"' && digits.back() == '"') {
    digits = digits.substr(1, digits.size() - 2);
  }
  if (digits.empty()) return std::nullopt;
  long long value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    // A larger age is as good as forever; the cache caps it anyway.
    value = std::min(value * 10 + (c - '0'), 1LL << 40);
  }
  return value;
}

}  // namespace

std::optional<std::chrono::seconds> FreshnessOf(std::string_view cache_control) {
  std::optional<std::chrono::seconds> freshness;
  while (!cache_control.empty()) {
    const auto comma = cache_control.find(',');
    const std::string directive = Lower(Trimmed(cache_control.substr(0, comma)));
    cache_control =
        comma == std::string_view::npos ? std::string_view() : cache_control.substr(comma + 1);
    if (directive == "no-cache" || directive == "no-store") {
      return std::chrono::seconds(0);
    }
    constexpr std::string_view kMaxAge = "max-age";
    if (directive.compare(0, kMaxAge.size(), kMaxAge) != 0) continue;
    const std::string_view rest = Trimmed(std::string_view(directive).substr(kMaxAge.size()));
    if (rest.empty() || rest.front() != '=') continue;
    if (const std::optional<long long> seconds = Seconds(Trimmed(rest.substr(1)))) {
      freshness = std::chrono::seconds(*seconds);
    }
  }
  return freshness;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
