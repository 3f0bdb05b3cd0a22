#pragma once

#include <cstddef>
#include <string_view>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif
#if defined(_MSC_VER)
#include <intrin.h>
#endif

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

namespace internal {

inline unsigned LowestSetBit(unsigned mask) {
#if defined(_MSC_VER)
  unsigned long index;
  _BitScanForward(&index, mask);
  return static_cast<unsigned>(index);
#else
  return static_cast<unsigned>(__builtin_ctz(mask));
#endif
}

// The index of the first byte of text[pos, size) that is a separator or '=', or size. Where
// the processor has SSE2 (every x86-64) sixteen bytes are tested at a time; the rest of the
// text, and every byte elsewhere, one by one.
inline std::size_t FindSeparatorOrEquals(const char* text, std::size_t pos, std::size_t size) {
#if defined(__SSE2__) || defined(_M_X64)
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i four = _mm_set1_epi8(4);
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i semicolon = _mm_set1_epi8(';');
  const __m128i equals = _mm_set1_epi8('=');
  for (; pos + 16 <= size; pos += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + pos));
    // \t \n \v \f \r are 9..13: moved down to 0..4, they are the bytes that min(x, 4) keeps.
    const __m128i from_tab = _mm_sub_epi8(bytes, tab);
    const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(from_tab, four), from_tab);
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(controls, _mm_cmpeq_epi8(bytes, space)),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, semicolon), _mm_cmpeq_epi8(bytes, equals)));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return pos + LowestSetBit(mask);
  }
#endif
  while (pos < size && !IsRuleSeparator(text[pos]) && text[pos] != '=') ++pos;
  return pos;
}

}  // namespace internal

// Calls visit(token, equals) for each token of `text`, in order, where `equals` is the index
// of the token's first '=' or std::string_view::npos. The tokens are exactly what
// std::sregex_token_iterator(begin, end, std::regex("[\\s;]+"), -1) yields:
//  - the bytes before the first separator run always come out, even when empty, so "" and ";"
//    each give one empty token and a leading run gives an empty first token;
//  - every later token is non-empty, so a trailing run adds nothing.
// Tokens are views into `text`; the scan never allocates.
template <typename Visit>
void ForEachRuleToken(std::string_view text, Visit&& visit) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t pos = 0;
  for (;;) {
    const std::size_t start = pos;
    std::size_t equals = std::string_view::npos;
    pos = internal::FindSeparatorOrEquals(data, pos, size);
    while (pos < size && data[pos] == '=') {
      if (equals == std::string_view::npos) equals = pos - start;
      pos = internal::FindSeparatorOrEquals(data, pos + 1, size);
    }
    visit(text.substr(start, pos - start), equals);
    while (pos < size && IsRuleSeparator(data[pos])) ++pos;
    if (pos == size) return;
  }
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
