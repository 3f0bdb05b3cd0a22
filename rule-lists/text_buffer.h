#pragma once

#include <cassert>
#include <cstddef>
#include <memory>
#include <string_view>

namespace norvo::qvlibrary::nodeproxyresolver {

// Bytes of a rule text or URL that the code may change in place. Texts of ordinary length live
// inside the object (on the caller's stack); only longer ones take the heap. Not copyable: data()
// may point into the object itself.
class TextBuffer {
 public:
  static constexpr std::size_t kInlineCapacity = 512;

  TextBuffer() = default;
  explicit TextBuffer(std::string_view text);
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  char* data() { return data_; }
  std::size_t capacity() const { return capacity_; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {data_, size_}; }

  // Room for at least `capacity` bytes; the contents are not kept and the size becomes 0.
  void Reserve(std::size_t capacity);

  // How many bytes at the start of data() the text holds.
  void set_size(std::size_t size) {
    assert(size <= capacity_);
    size_ = size;
  }

 private:
  char inline_[kInlineCapacity];  // Left uninitialised: only the first size() bytes are read.
  std::unique_ptr<char[]> heap_;
  char* data_ = inline_;
  std::size_t capacity_ = kInlineCapacity;
  std::size_t size_ = 0;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver
