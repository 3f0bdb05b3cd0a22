#pragma once

#include <napi.h>

#include <cstddef>

#include "rule-lists/text_buffer.h"

namespace norvo::qvlibrary::nodeproxyresolver {

// Reads a string primitive as UTF-8 into `text`: straight into its inline room when the text
// fits, in one call, else after asking Node for the length. False for anything else, with Node's
// error recorded, not thrown. The room is not wiped: not for secrets. Inline, as the rule-list
// call is timed in nanoseconds.
inline bool ReadUtf8(napi_env env, napi_value value, TextBuffer& text) {
  // Node writes whole characters only, and one takes at most 4 bytes: a text that stops closer
  // than that to the end of the room may have been cut short.
  constexpr std::size_t kLongestCharacter = 4;
  std::size_t size = 0;
  if (napi_get_value_string_utf8(env, value, text.data(), text.capacity(), &size) != napi_ok) {
    return false;
  }
  if (size + kLongestCharacter >= text.capacity()) {
    std::size_t length = 0;
    napi_get_value_string_utf8(env, value, nullptr, 0, &length);
    if (length != size) {
      text.Reserve(length + 1);  // and one for the terminating NUL Node writes
      napi_get_value_string_utf8(env, value, text.data(), text.capacity(), &size);
    }
  }
  text.set_size(size);
  return true;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
