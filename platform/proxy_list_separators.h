#pragma once

namespace norvo::qvlibrary::nodeproxyresolver {

// The bytes that separate the entries of a proxy list, as the rule-list pattern [\s;]+ reads
// them under the classic locale. Bytes >= 0x80 never separate, so UTF-8 and ANSI host names stay
// whole. Here, beside the interfaces, because the backends write such lists and the rule lists
// read them.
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

}  // namespace norvo::qvlibrary::nodeproxyresolver
