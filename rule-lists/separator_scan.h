#pragma once

#include <cstddef>
#include <string_view>

namespace norvo::qvlibrary::nodeproxyresolver {

// The bytes that the rule-list pattern [\s;]+ treats as separators under the classic locale.
// Bytes >= 0x80 never separate, so UTF-8 and ANSI host names stay whole.
constexpr bool IsRuleSeparator(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ';':
      return true;
    default:
      return false;
  }
}

// Calls visit(std::string_view) for each token of `text`, in order, yielding exactly what
// std::sregex_token_iterator(begin, end, std::regex("[\\s;]+"), -1) yields:
//  - the bytes before the first separator run always come out, even when empty, so "" and ";"
//    each give one empty token and a leading run gives an empty first token;
//  - every later token is non-empty, so a trailing run adds nothing.
// Tokens are views into `text`; the scan never allocates.
template <typename Visit>
void ForEachRuleToken(std::string_view text, Visit&& visit) {
  const std::size_t size = text.size();
  std::size_t pos = 0;
  while (pos < size && !IsRuleSeparator(text[pos])) ++pos;
  visit(text.substr(0, pos));
  for (;;) {
    while (pos < size && IsRuleSeparator(text[pos])) ++pos;
    if (pos == size) return;
    const std::size_t start = pos;
    while (pos < size && !IsRuleSeparator(text[pos])) ++pos;
    visit(text.substr(start, pos - start));
  }
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
