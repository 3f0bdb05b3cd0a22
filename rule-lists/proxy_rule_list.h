#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace norvo::qvlibrary::nodeproxyresolver {

// A proxy rule list such as "http=p1:80;https=p2:443;p0:3128", split into scheme -> server
// entries. A bare server is stored under "default". The first entry for a key wins; each later
// one is rejected with a message, because the host's own resolver behaves the same way.
//
// The list is parsed where the text stands and copies nothing: keys and servers are views into
// the text, and each key's ASCII capitals are lower-cased in place (servers are left as they
// are). The text must outlive the list. Ordinary lists need no heap at all: entries sit in a
// small flat table, and a message is written only for a duplicate.
class ProxyRuleList {
 public:
  ProxyRuleList(char* text, std::size_t size);
  ProxyRuleList(const ProxyRuleList&) = delete;
  ProxyRuleList& operator=(const ProxyRuleList&) = delete;

  // The server stored under `key`, compared byte for byte (the key is not folded), or nullptr.
  const std::string_view* Find(std::string_view key) const;

  // The server stored under "default", or "" when there is none.
  std::string_view DefaultServer() const;

  // "" without duplicates; otherwise one message per rejected entry, in text order, each
  // preceded by "\n".
  std::string_view ErrorsText() const { return errors_; }

  // Calls visit(key, server) for every entry, in no particular order.
  template <typename Visit>
  void ForEachEntry(Visit&& visit) const {
    if (spilled_.empty()) {
      for (std::size_t i = 0; i < flat_size_; ++i)
        visit(table_.entries[i].key, table_.entries[i].server);
    } else {
      for (const auto& [key, server] : spilled_) visit(key, server);
    }
  }

 private:
  // Beyond this many entries a linear search would grow quadratic: the list moves to a map.
  static constexpr std::size_t kFlatCapacity = 16;

  // Keys are compared by size and first eight bytes before anything else: rule-list keys are
  // short URL schemes, so most comparisons end there.
  struct KeyHead {
    constexpr explicit KeyHead(std::string_view key) : KeyHead(key.size(), FirstBytes(key)) {}
    constexpr KeyHead(std::size_t key_size, std::uint64_t first_bytes)
        : size(key_size),
          bytes(first_bytes),
          bit(std::uint64_t{1} << (((first_bytes ^ key_size) * 0x9e3779b97f4a7c15u) >> 58)) {}
    static constexpr std::uint64_t FirstBytes(std::string_view key) {
      std::uint64_t first = 0;
      for (std::size_t i = 0; i < key.size() && i < 8; ++i) {
        first |= std::uint64_t{static_cast<unsigned char>(key[i])} << (8 * i);
      }
      return first;
    }
    std::size_t size;
    std::uint64_t bytes;
    std::uint64_t bit;  // one of 64, by the key: a bit not in the table's set is a key not there
  };

  // The head's size is the key's; its bit is only needed while adding.
  struct Entry {
    std::uint64_t key_first_bytes;
    std::string_view key;
    std::string_view server;
  };

  // Trivially constructible, so that the table is not written before it is used.
  union FlatTable {
    FlatTable() {}
    Entry entries[kFlatCapacity];
  };

  static const KeyHead kDefaultHead;

  static KeyHead FoldInPlace(char* key, std::size_t size, std::size_t readable);
  void Parse(char* text, std::size_t size);
  void AddEntry(const KeyHead& head, std::string_view folded_key, std::string_view server);
  void AddToTable(const KeyHead& head, std::string_view folded_key, std::string_view server);
  void AddEntryRarely(const KeyHead& head, std::string_view folded_key, std::string_view server);
  const std::string_view* Find(const KeyHead& head, std::string_view key) const;

  FlatTable table_;
  std::size_t flat_size_ = 0;
  // The bit of every key in the flat table; all bits once the entries have moved to the map, so
  // that a clear bit alone proves a new key.
  std::uint64_t flat_key_bits_ = 0;
  std::map<std::string_view, std::string_view> spilled_;  // every entry, once the table is full
  std::string errors_;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver
