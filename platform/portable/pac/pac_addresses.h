#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace norvo::qvlibrary::nodeproxyresolver::platform::pac {

// An IPv4 or IPv6 address as the helpers compare them: network order, 4 or 16 bytes used.
struct IpAddress {
  bool ipv6 = false;
  std::array<uint8_t, 16> bytes{};

  std::size_t size() const { return ipv6 ? 16 : 4; }
};

// A literal: IPv4 in dotted-quad form only, IPv6 in any form inet_pton reads (no zone).
std::optional<IpAddress> ParseIpAddress(std::string_view text);
std::string FormatIpAddress(const IpAddress& address);

// isInNet's test: IPv4 address, pattern and mask (any 32 bits, not only a prefix).
bool MatchesMask(const IpAddress& address, const IpAddress& pattern, const IpAddress& mask);

// isInNetEx's test: whether `address` is within "address/bits" of its own family; false for a
// malformed prefix or one of the other family.
bool InPrefix(const IpAddress& address, std::string_view prefix);

// sortIpAddressList: IPv6 addresses first, in the order RFC 6724's destination rules that need
// no source address put them (higher precedence in the default policy table, then smaller
// scope), then IPv4 addresses; ties and IPv4 in ascending order.
// Nothing when an entry is not an address, or for a list of more than 1,024.
std::optional<std::string> SortAddressList(std::string_view list);

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::pac
