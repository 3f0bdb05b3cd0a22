#include "platform/portable/pac/pac_addresses.h"

#include <arpa/inet.h>

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

namespace norvo::qvlibrary::nodeproxyresolver::platform::pac {
namespace {

// Longest text inet_pton may need to see: an IPv6 address with an embedded IPv4 one.
constexpr std::size_t kLongestLiteral = 45;

// A host has a handful of addresses; a longer list is not one to sort.
constexpr std::size_t kMostSortedAddresses = 1024;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool PrefixBitsEqual(const IpAddress& a, const IpAddress& b, int bits) {
  for (int i = 0; bits > 0; ++i, bits -= 8) {
    const uint8_t mask = bits >= 8 ? 0xff : static_cast<uint8_t>(0xff << (8 - bits));
    if ((a.bytes[i] & mask) != (b.bytes[i] & mask)) return false;
  }
  return true;
}

struct Policy {
  const char* prefix;
  int bits;
  int precedence;
};

// RFC 6724's default policy table, most specific first.
constexpr Policy kPolicies[] = {
    {"::1", 128, 50},  {"::ffff:0:0", 96, 35}, {"2001::", 32, 5}, {"::", 96, 1}, {"2002::", 16, 30},
    {"fec0::", 10, 1}, {"3ffe::", 16, 1},      {"fc00::", 7, 3},  {"::", 0, 40},
};

int Precedence(const IpAddress& address) {
  for (const Policy& policy : kPolicies) {
    if (PrefixBitsEqual(address, *ParseIpAddress(policy.prefix), policy.bits)) {
      return policy.precedence;
    }
  }
  return 40;
}

// RFC 4007's scope of an IPv6 address: multicast's own, link-local (fe80::/10 and the loopback
// address), site-local (fec0::/10) or global.
int Scope(const IpAddress& address) {
  const uint8_t* b = address.bytes.data();
  if (b[0] == 0xff) return b[1] & 0x0f;
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return 2;
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0) return 5;
  if (PrefixBitsEqual(address, *ParseIpAddress("::1"), 128)) return 2;
  return 14;
}

}  // namespace

std::optional<IpAddress> ParseIpAddress(std::string_view text) {
  if (text.empty() || text.size() > kLongestLiteral) return std::nullopt;
  const std::string terminated(text);
  IpAddress address;
  if (inet_pton(AF_INET, terminated.c_str(), address.bytes.data()) == 1) return address;
  address.ipv6 = true;
  if (inet_pton(AF_INET6, terminated.c_str(), address.bytes.data()) == 1) return address;
  return std::nullopt;
}

std::string FormatIpAddress(const IpAddress& address) {
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(address.ipv6 ? AF_INET6 : AF_INET, address.bytes.data(), text, sizeof text);
  return text;
}

bool MatchesMask(const IpAddress& address, const IpAddress& pattern, const IpAddress& mask) {
  if (address.ipv6 || pattern.ipv6 || mask.ipv6) return false;
  for (int i = 0; i < 4; ++i) {
    if ((address.bytes[i] & mask.bytes[i]) != (pattern.bytes[i] & mask.bytes[i])) return false;
  }
  return true;
}

bool InPrefix(const IpAddress& address, std::string_view prefix) {
  const std::size_t slash = prefix.find('/');
  if (slash == std::string_view::npos) return false;
  std::optional<IpAddress> network = ParseIpAddress(Trim(prefix.substr(0, slash)));
  std::string_view digits = Trim(prefix.substr(slash + 1));
  if (!network || network->ipv6 != address.ipv6 || digits.empty() || digits.size() > 3) {
    return false;
  }
  int bits = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    bits = bits * 10 + (c - '0');
  }
  if (bits > static_cast<int>(address.size() * 8)) return false;
  return PrefixBitsEqual(address, *network, bits);
}

std::optional<std::string> SortAddressList(std::string_view list) {
  // Each entry keeps the form it was written in (inet_ntop would rewrite some), with its sort
  // key worked out once.
  struct Entry {
    std::tuple<bool, int, int, std::array<uint8_t, 16>> key;
    std::string_view text;
  };
  std::vector<Entry> entries;
  while (true) {
    if (entries.size() == kMostSortedAddresses) return std::nullopt;
    const std::size_t end = list.find(';');
    const std::string_view text = Trim(list.substr(0, end));
    std::optional<IpAddress> address = ParseIpAddress(text);
    if (!address) return std::nullopt;
    entries.push_back({std::make_tuple(!address->ipv6, address->ipv6 ? -Precedence(*address) : 0,
                                       address->ipv6 ? Scope(*address) : 0, address->bytes),
                       text});
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.key < b.key; });
  std::string sorted;
  for (const Entry& entry : entries) {
    if (!sorted.empty()) sorted += ';';
    sorted += entry.text;
  }
  return sorted;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::pac
