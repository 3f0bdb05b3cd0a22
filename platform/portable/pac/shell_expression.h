#pragma once

#include <string_view>

namespace norvo::qvlibrary::nodeproxyresolver::platform::pac {

// shExpMatch: whether `text` matches `pattern`, where only '*' (any run of characters) and '?'
// (any one character) are special and every other character stands for itself. Takes time of
// the order of the two lengths' product at worst, so `tick` is called every so many steps and
// may throw to stop it.
template <typename Tick>
bool ShellExpressionMatches(std::string_view text, std::string_view pattern, Tick&& tick) {
  std::size_t t = 0;
  std::size_t p = 0;
  std::size_t star = std::string_view::npos;  // The pattern position after the last '*' seen.
  std::size_t star_text = 0;                  // Where that star's run currently ends in text.
  std::size_t steps = 0;
  while (t < text.size()) {
    if ((++steps & 0xffff) == 0) tick();
    if (p < pattern.size() && pattern[p] == '*') {
      star = ++p;
      star_text = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::pac
