#include "rule-lists/proxy_rule_list.h"

#include <cstring>

#include "rule-lists/separator_scan.h"

namespace norvo::qvlibrary::nodeproxyresolver {
namespace {

constexpr std::string_view kDefaultKey = "default";

}  // namespace

const ProxyRuleList::KeyHead ProxyRuleList::kDefaultHead(kDefaultKey);

// ASCII only: a locale-aware fold could change other bytes of a non-ASCII key. The same pass
// gathers the key's head. A key of at most eight bytes with eight bytes to read from its start
// (the rest of its token, and more) is folded as one word.
inline ProxyRuleList::KeyHead ProxyRuleList::FoldInPlace(char* key, std::size_t size,
                                                         std::size_t readable) {
  if (size <= 8 && readable >= 8) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    std::uint64_t word;
    std::memcpy(&word, key, 8);
    const std::uint64_t low = word & ~kHigh;
    // The high bit of each byte that is at least 'A', not above 'Z', and ASCII.
    const std::uint64_t capitals =
        (low + (0x80 - 'A') * kOnes) & ~(low + (0x80 - 'Z' - 1) * kOnes) & ~word & kHigh;
    const std::uint64_t in_key = ~std::uint64_t{0} >> (64 - 8 * size);  // size is 1 to 8
    word ^= (capitals & in_key) >> 2;  // moves each high bit to the case bit, 0x20
    std::memcpy(key, &word, 8);
    return KeyHead(size, word & in_key);
  }
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(key[i]);
    const bool capital = byte >= 'A' && byte <= 'Z';
    const auto folded = static_cast<unsigned char>(capital ? byte - 'A' + 'a' : byte);
    key[i] = static_cast<char>(folded);
    if (i < sizeof bytes) bytes |= std::uint64_t{folded} << (8 * i);
  }
  return KeyHead(size, bytes);
}

ProxyRuleList::ProxyRuleList(char* text, std::size_t size) { Parse(text, size); }

// Most entries are new keys in a table with room: that path is kept short enough to inline into
// the scan, and duplicates and long lists take the call.
inline void ProxyRuleList::AddToTable(const KeyHead& head, std::string_view folded_key,
                                      std::string_view server) {
  table_.entries[flat_size_++] = {head.bytes, folded_key, server};
  flat_key_bits_ |= head.bit;
}

inline void ProxyRuleList::AddEntry(const KeyHead& head, std::string_view folded_key,
                                    std::string_view server) {
  if ((flat_key_bits_ & head.bit) == 0 && flat_size_ < kFlatCapacity) {
    AddToTable(head, folded_key, server);
    return;
  }
  AddEntryRarely(head, folded_key, server);
}

void ProxyRuleList::AddEntryRarely(const KeyHead& head, std::string_view folded_key,
                                   std::string_view server) {
  if (Find(head, folded_key) != nullptr) {
    errors_.append("\nDuplicate entry in rule list ").append(server).append(". \n");
    return;
  }
  if (flat_size_ < kFlatCapacity) {  // the map takes over only from a full table
    AddToTable(head, folded_key, server);
    return;
  }
  if (spilled_.empty()) {
    for (std::size_t i = 0; i < flat_size_; ++i)
      spilled_.emplace(table_.entries[i].key, table_.entries[i].server);
    flat_key_bits_ = ~std::uint64_t{0};
  }
  spilled_.emplace(folded_key, server);
}

void ProxyRuleList::Parse(char* text, std::size_t size) {
  ForEachRuleToken({text, size}, [this, text, size](std::string_view token, std::size_t equals) {
    if (token.empty()) return;
    if (equals == std::string_view::npos) {
      AddEntry(kDefaultHead, kDefaultKey, token);
      return;
    }
    const std::size_t key_size = equals;
    // "=server" and "key=" carry nothing usable; the host drops them silently too.
    if (key_size == 0 || key_size + 1 == token.size()) return;
    const std::string_view server(token.data() + key_size + 1, token.size() - key_size - 1);
    char* key = text + (token.data() - text);  // the same bytes, writable
    AddEntry(FoldInPlace(key, key_size, text + size - key), {key, key_size}, server);
  });
}

const std::string_view* ProxyRuleList::Find(std::string_view key) const {
  return Find(KeyHead(key), key);
}

const std::string_view* ProxyRuleList::Find(const KeyHead& head, std::string_view key) const {
  if ((flat_key_bits_ & head.bit) == 0) return nullptr;
  if (!spilled_.empty()) {
    const auto it = spilled_.find(key);
    return it == spilled_.end() ? nullptr : &it->second;
  }
  for (std::size_t i = 0; i < flat_size_; ++i) {
    const Entry& entry = table_.entries[i];
    if (entry.key.size() == head.size && entry.key_first_bytes == head.bytes &&
        (head.size <= sizeof head.bytes || entry.key == key)) {
      return &entry.server;
    }
  }
  return nullptr;
}

std::string_view ProxyRuleList::DefaultServer() const {
  const std::string_view* server = Find(kDefaultHead, kDefaultKey);
  return server ? *server : std::string_view();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
