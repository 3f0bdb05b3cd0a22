#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/proxy_list_separators.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif
#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace norvo::qvlibrary::nodeproxyresolver {

namespace internal {

inline unsigned LowestSetBit(std::uint64_t mask) {
#if defined(_MSC_VER)
  unsigned long index;
  _BitScanForward64(&index, mask);
  return static_cast<unsigned>(index);
#else
  return static_cast<unsigned>(__builtin_ctzll(mask));
#endif
}

// Which of 64 bytes are separators and which are '=', one bit per byte, lowest bit first.
struct ChunkMasks {
  std::uint64_t separators;
  std::uint64_t equals;
};

// `bytes` must hold 64 readable bytes. Where the processor has SSE2 (every x86-64) sixteen
// bytes are classified at a time; elsewhere one by one.
inline ChunkMasks ClassifyChunk(const char* bytes) {
  ChunkMasks masks{0, 0};
#if defined(__SSE2__) || defined(_M_X64)
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i four = _mm_set1_epi8(4);
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i semicolon = _mm_set1_epi8(';');
  const __m128i equals = _mm_set1_epi8('=');
  for (unsigned block = 0; block < 4; ++block) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * block));
    // \t \n \v \f \r are 9..13: moved down to 0..4, they are the bytes that min(x, 4) keeps.
    const __m128i from_tab = _mm_sub_epi8(b, tab);
    const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(from_tab, four), from_tab);
    const __m128i separators = _mm_or_si128(
        controls, _mm_or_si128(_mm_cmpeq_epi8(b, space), _mm_cmpeq_epi8(b, semicolon)));
    const auto bits = [](__m128i hits) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hits))};
    };
    masks.separators |= bits(separators) << (16 * block);
    masks.equals |= bits(_mm_cmpeq_epi8(b, equals)) << (16 * block);
  }
#else
  for (unsigned i = 0; i < 64; ++i) {
    masks.separators |= std::uint64_t{IsRuleSeparator(bytes[i])} << i;
    masks.equals |= std::uint64_t{bytes[i] == '='} << i;
  }
#endif
  return masks;
}

}  // namespace internal

// Calls visit(token, equals) for each token of `text`, in order, where `equals` is the index
// of the token's first '=' or std::string_view::npos. The tokens are exactly what
// std::sregex_token_iterator(begin, end, std::regex("[\\s;]+"), -1) yields:
//  - the bytes before the first separator run always come out, even when empty, so "" and ";"
//    each give one empty token and a leading run gives an empty first token;
//  - every later token is non-empty, so a trailing run adds nothing.
// Tokens are views into `text`; the scan never allocates. The text is classified 64 bytes at a
// time, and tokens come from the bit masks: where a run of separators starts or ends.
template <typename Visit>
void ForEachRuleToken(std::string_view text, Visit&& visit) {
  constexpr std::size_t npos = std::string_view::npos;
  const std::size_t size = text.size();
  if (size == 0 || IsRuleSeparator(text[0])) visit(text.substr(0, 0), npos);

  std::size_t token_start = 0;
  std::size_t token_equals = npos;
  bool in_token = false;
  std::uint64_t separator_before = 1;  // the text starts as if after a separator
  for (std::size_t base = 0; base < size; base += 64) {
    const std::size_t left = size - base;
    internal::ChunkMasks masks;
    std::uint64_t valid = ~std::uint64_t{0};
    if (left >= 64) {
      masks = internal::ClassifyChunk(text.data() + base);
    } else {
      valid = (std::uint64_t{1} << left) - 1;
      if (size >= 64) {
        // The last 64 bytes of the text, shifted down so that its tail starts at bit 0: no
        // copy, and the bits shifted in count as neither kind.
        masks = internal::ClassifyChunk(text.data() + size - 64);
        masks.separators >>= 64 - left;
        masks.equals >>= 64 - left;
      } else {
        char tail[64] = {};  // NUL is neither a separator nor '='
        std::memcpy(tail, text.data() + base, left);
        masks = internal::ClassifyChunk(tail);
      }
    }
    const std::uint64_t after_separator = (masks.separators << 1) | separator_before;
    std::uint64_t starts = ~masks.separators & after_separator & valid;
    std::uint64_t ends = masks.separators & ~after_separator;
    const std::uint64_t equals = masks.equals & valid;
    separator_before = masks.separators >> 63;

    // A token's first '=' is looked for only once its end, or the chunk's, is known.
    unsigned from = 0;  // where the open token starts in this chunk
    const auto first_equals = [&](std::uint64_t below) {
      const std::uint64_t candidates = equals & (~std::uint64_t{0} << from) & below;
      if (token_equals == npos && candidates != 0) {
        token_equals = base + internal::LowestSetBit(candidates) - token_start;
      }
    };
    const auto close_at_lowest_end = [&] {
      const unsigned end = internal::LowestSetBit(ends);
      ends &= ends - 1;
      first_equals((std::uint64_t{1} << end) - 1);
      visit(std::string_view(text.data() + token_start, base + end - token_start), token_equals);
    };
    // Starts and ends alternate, so each start is paired with the lowest end left; a token open
    // from an earlier chunk takes the first end.
    if (in_token) {
      if (ends == 0) {
        first_equals(~std::uint64_t{0});
        continue;
      }
      close_at_lowest_end();
      in_token = false;
    }
    for (; starts != 0; starts &= starts - 1) {
      from = internal::LowestSetBit(starts);
      token_start = base + from;
      token_equals = npos;
      if (ends == 0) {
        in_token = true;
        first_equals(~std::uint64_t{0});
        break;
      }
      close_at_lowest_end();
    }
  }
  if (in_token)
    visit(std::string_view(text.data() + token_start, size - token_start), token_equals);
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
