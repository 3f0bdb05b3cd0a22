#include "platform/portable/pac/pac_helpers.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/portable/pac/pac_addresses.h"
#include "platform/portable/pac/pac_heap.h"
#include "platform/portable/pac/shell_expression.h"
#include "platform/portable/pac/time_ranges.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::pac {
namespace {

using Heap = PacScript::Heap;

// Host names longer than DNS allows are never looked up.
constexpr std::size_t kLongestName = 253;

// Argument `index` when it is a string; helpers given anything else answer as for a miss.
std::optional<std::string_view> StringArgument(duk_context* ctx, duk_idx_t index) {
  if (index >= duk_get_top(ctx) || !duk_is_string(ctx, index)) return std::nullopt;
  std::size_t length = 0;
  const char* text = duk_get_lstring(ctx, index, &length);
  return std::string_view(text, length);
}

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool SameCaseBlind(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

duk_ret_t ReturnBoolean(duk_context* ctx, bool value) {
  duk_push_boolean(ctx, value);
  return 1;
}

duk_ret_t ReturnString(duk_context* ctx, std::string_view text) {
  duk_push_lstring(ctx, text.data(), text.size());
  return 1;
}

duk_ret_t ReturnNull(duk_context* ctx) {
  duk_push_null(ctx);
  return 1;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (!joined.empty()) joined += ';';
    joined += part;
  }
  return joined;
}

// The addresses of a host given as a literal or a name; a literal is never looked up.
std::vector<std::string> AddressesOf(duk_context* ctx, std::string_view host,
                                     AddressFamilies families) {
  if (std::optional<IpAddress> literal = ParseIpAddress(host)) {
    if (literal->ipv6 && families == AddressFamilies::kIpv4) return {};
    return {std::string(host)};
  }
  if (host.empty() || host.size() > kLongestName) return {};
  std::string name(host);
  std::transform(name.begin(), name.end(), name.begin(), Lower);
  return Heap::Of(ctx).Resolve(name, families);
}

// isPlainHostName(host): no dot in the name.
duk_ret_t IsPlainHostName(duk_context* ctx) {
  std::optional<std::string_view> host = StringArgument(ctx, 0);
  return ReturnBoolean(ctx, host && host->find('.') == std::string_view::npos);
}

// dnsDomainIs(host, domain): the name ends with the domain.
duk_ret_t DnsDomainIs(duk_context* ctx) {
  std::optional<std::string_view> host = StringArgument(ctx, 0);
  std::optional<std::string_view> domain = StringArgument(ctx, 1);
  return ReturnBoolean(ctx,
                       host && domain && host->size() >= domain->size() &&
                           SameCaseBlind(host->substr(host->size() - domain->size()), *domain));
}

// localHostOrDomainIs(host, hostdom): the same name, or the same first label for a plain name.
duk_ret_t LocalHostOrDomainIs(duk_context* ctx) {
  std::optional<std::string_view> host = StringArgument(ctx, 0);
  std::optional<std::string_view> hostdom = StringArgument(ctx, 1);
  if (!host || !hostdom) return ReturnBoolean(ctx, false);
  if (SameCaseBlind(*host, *hostdom)) return ReturnBoolean(ctx, true);
  return ReturnBoolean(ctx, host->find('.') == std::string_view::npos &&
                                hostdom->size() > host->size() && (*hostdom)[host->size()] == '.' &&
                                SameCaseBlind(hostdom->substr(0, host->size()), *host));
}

duk_ret_t Resolvable(duk_context* ctx, AddressFamilies families) {
  std::optional<std::string_view> host = StringArgument(ctx, 0);
  return ReturnBoolean(ctx, host && !AddressesOf(ctx, *host, families).empty());
}

duk_ret_t IsResolvable(duk_context* ctx) { return Resolvable(ctx, AddressFamilies::kIpv4); }
duk_ret_t IsResolvableEx(duk_context* ctx) { return Resolvable(ctx, AddressFamilies::kAll); }

// dnsResolve(host): its first IPv4 address, or null.
duk_ret_t DnsResolve(duk_context* ctx) {
  std::optional<std::string_view> host = StringArgument(ctx, 0);
  if (!host) return ReturnNull(ctx);
  std::vector<std::string> addresses = AddressesOf(ctx, *host, AddressFamilies::kIpv4);
  return addresses.empty() ? ReturnNull(ctx) : ReturnString(ctx, addresses.front());
}

// dnsResolveEx(host): all its addresses, ';' between them, or "".
duk_ret_t DnsResolveEx(duk_context* ctx) {
  std::optional<std::string_view> host = StringArgument(ctx, 0);
  if (!host) return ReturnString(ctx, "");
  return ReturnString(ctx, Joined(AddressesOf(ctx, *host, AddressFamilies::kAll)));
}

// isInNet(host, pattern, mask): its IPv4 address (looked up for a name) under the mask.
duk_ret_t IsInNet(duk_context* ctx) {
  std::optional<std::string_view> host = StringArgument(ctx, 0);
  std::optional<std::string_view> pattern_text = StringArgument(ctx, 1);
  std::optional<std::string_view> mask_text = StringArgument(ctx, 2);
  if (!host || !pattern_text || !mask_text) return ReturnBoolean(ctx, false);
  std::optional<IpAddress> pattern = ParseIpAddress(*pattern_text);
  std::optional<IpAddress> mask = ParseIpAddress(*mask_text);
  if (!pattern || !mask) return ReturnBoolean(ctx, false);
  std::vector<std::string> addresses = AddressesOf(ctx, *host, AddressFamilies::kIpv4);
  if (addresses.empty()) return ReturnBoolean(ctx, false);
  std::optional<IpAddress> address = ParseIpAddress(addresses.front());
  return ReturnBoolean(ctx, address && MatchesMask(*address, *pattern, *mask));
}

// isInNetEx(addresses, prefix): whether any of the addresses (a literal, a list with ';' between,
// or a name to look up) is within "address/bits".
duk_ret_t IsInNetEx(duk_context* ctx) {
  std::optional<std::string_view> host = StringArgument(ctx, 0);
  std::optional<std::string_view> prefix = StringArgument(ctx, 1);
  if (!host || !prefix) return ReturnBoolean(ctx, false);
  auto in_prefix = [&](std::string_view text) {
    std::optional<IpAddress> address = ParseIpAddress(text);
    return address && InPrefix(*address, *prefix);
  };
  if (host->find(';') != std::string_view::npos) {
    // Read in place: a list as long as the heap allows is never copied out of it.
    for (std::string_view rest = *host;;) {
      const std::size_t end = rest.find(';');
      if (in_prefix(rest.substr(0, end))) return ReturnBoolean(ctx, true);
      if (end == std::string_view::npos) return ReturnBoolean(ctx, false);
      rest.remove_prefix(end + 1);
    }
  }
  for (const std::string& text : AddressesOf(ctx, *host, AddressFamilies::kAll)) {
    if (in_prefix(text)) return ReturnBoolean(ctx, true);
  }
  return ReturnBoolean(ctx, false);
}

// convert_addr(ipaddr): the four bytes of a dotted IPv4 address as one unsigned number.
duk_ret_t ConvertAddr(duk_context* ctx) {
  std::optional<std::string_view> text = StringArgument(ctx, 0);
  std::optional<IpAddress> address = text ? ParseIpAddress(*text) : std::nullopt;
  if (!address || address->ipv6) return ReturnNull(ctx);
  double value = 0;
  for (int i = 0; i < 4; ++i) value = value * 256 + address->bytes[i];
  duk_push_number(ctx, value);
  return 1;
}

// myIpAddress(): the outward interface's IPv4 address, else 127.0.0.1.
duk_ret_t MyIpAddress(duk_context* ctx) {
  std::vector<std::string> addresses =
      Heap::Of(ctx).host().OutwardAddresses(AddressFamilies::kIpv4);
  return ReturnString(ctx, addresses.empty() ? "127.0.0.1" : addresses.front());
}

// myIpAddressEx(): the outward interface's addresses of every family, ';' between them, or "".
duk_ret_t MyIpAddressEx(duk_context* ctx) {
  return ReturnString(ctx, Joined(Heap::Of(ctx).host().OutwardAddresses(AddressFamilies::kAll)));
}

// dnsDomainLevels(host): the number of dots.
duk_ret_t DnsDomainLevels(duk_context* ctx) {
  std::optional<std::string_view> host = StringArgument(ctx, 0);
  duk_push_int(ctx, host ? static_cast<duk_int_t>(std::count(host->begin(), host->end(), '.')) : 0);
  return 1;
}

// shExpMatch(str, shexp): '*' and '?' are wild, all else literal.
duk_ret_t ShExpMatch(duk_context* ctx) {
  std::optional<std::string_view> text = StringArgument(ctx, 0);
  std::optional<std::string_view> pattern = StringArgument(ctx, 1);
  if (!text || !pattern) return ReturnBoolean(ctx, false);
  Heap& heap = Heap::Of(ctx);
  auto tick = [&] {
    if (heap.PastDeadline())
      duk_error(ctx, DUK_ERR_RANGE_ERROR, "shExpMatch ran past the deadline");
  };
  return ReturnBoolean(ctx, ShellExpressionMatches(*text, *pattern, tick));
}

// sortIpAddressList(list): the addresses in preference order, or "" when one is not an address.
duk_ret_t SortIpAddressList(duk_context* ctx) {
  std::optional<std::string_view> list = StringArgument(ctx, 0);
  std::optional<std::string> sorted = list ? SortAddressList(*list) : std::nullopt;
  return ReturnString(ctx, sorted ? *sorted : "");
}

duk_ret_t GetClientVersion(duk_context* ctx) { return ReturnString(ctx, "1.0"); }

// The arguments of weekdayRange, dateRange and timeRange, and the moment they are tested at.
struct RangeCall {
  std::vector<RangeArgument> arguments;
  CivilTime now;
};

RangeCall ReadRangeCall(duk_context* ctx) {
  RangeCall call;
  const duk_idx_t count = duk_get_top(ctx);
  for (duk_idx_t i = 0; i < count && i < 8; ++i) {
    RangeArgument argument;
    if (duk_is_number(ctx, i)) {
      argument.kind = RangeArgument::kNumber;
      argument.number = duk_get_number(ctx, i);
    } else if (std::optional<std::string_view> text = StringArgument(ctx, i)) {
      argument.kind = RangeArgument::kString;
      argument.text.assign(*text, 0, 8);
    }
    call.arguments.push_back(std::move(argument));
  }
  if (count > 8) call.arguments.emplace_back();  // Too many for any form.
  const bool gmt = TakeGmt(call.arguments);
  PacHost& host = Heap::Of(ctx).host();
  const auto now = host.Now();
  call.now = CivilTimeAt(now, gmt ? std::chrono::seconds(0) : host.UtcOffset(now));
  return call;
}

duk_ret_t WeekdayRange(duk_context* ctx) {
  RangeCall call = ReadRangeCall(ctx);
  return ReturnBoolean(ctx, WeekdayInRange(call.arguments, call.now));
}

duk_ret_t DateRange(duk_context* ctx) {
  RangeCall call = ReadRangeCall(ctx);
  return ReturnBoolean(ctx, DateInRange(call.arguments, call.now));
}

duk_ret_t TimeRange(duk_context* ctx) {
  RangeCall call = ReadRangeCall(ctx);
  return ReturnBoolean(ctx, TimeInRange(call.arguments, call.now));
}

struct Helper {
  const char* name;
  duk_c_function function;
};

constexpr Helper kHelpers[] = {
    {"isPlainHostName", IsPlainHostName},
    {"dnsDomainIs", DnsDomainIs},
    {"localHostOrDomainIs", LocalHostOrDomainIs},
    {"isResolvable", IsResolvable},
    {"isInNet", IsInNet},
    {"dnsResolve", DnsResolve},
    {"convert_addr", ConvertAddr},
    {"myIpAddress", MyIpAddress},
    {"dnsDomainLevels", DnsDomainLevels},
    {"shExpMatch", ShExpMatch},
    {"weekdayRange", WeekdayRange},
    {"dateRange", DateRange},
    {"timeRange", TimeRange},
    {"isResolvableEx", IsResolvableEx},
    {"dnsResolveEx", DnsResolveEx},
    {"isInNetEx", IsInNetEx},
    {"myIpAddressEx", MyIpAddressEx},
    {"sortIpAddressList", SortIpAddressList},
    {"getClientVersion", GetClientVersion},
};

}  // namespace

void InstallHelpers(duk_context* ctx) {
  duk_push_global_object(ctx);
  for (const Helper& helper : kHelpers) {
    duk_push_c_function(ctx, helper.function, DUK_VARARGS);
    duk_put_prop_string(ctx, -2, helper.name);
  }
  duk_del_prop_string(ctx, -1, "Duktape");
  duk_pop(ctx);
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::pac
