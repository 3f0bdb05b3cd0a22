#include "rule-lists/text_buffer.h"

#include <cstring>

namespace norvo::qvlibrary::nodeproxyresolver {

TextBuffer::TextBuffer(std::string_view text) {
  Reserve(text.size());
  if (!text.empty()) std::memcpy(data_, text.data(), text.size());
  size_ = text.size();
}

void TextBuffer::Reserve(std::size_t capacity) {
  size_ = 0;
  if (capacity <= capacity_) return;
  heap_ = std::make_unique<char[]>(capacity);
  data_ = heap_.get();
  capacity_ = capacity;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
