// The system's host, on what needs no network: the hosts file, address literals, the routing
// table's choice of source address (a UDP connect sends nothing) and the time zone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/portable/pac/pac_addresses.h"
#include "platform/portable/pac/pac_script.h"
#include "platform/posix/system_pac_host.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

using pac::AddressFamilies;
using pac::ParseIpAddress;
namespace {

using std::chrono::milliseconds;

TEST(SystemPacHost, ResolvesFromTheHostsFileAndLiterals) {
  auto host = MakeSystemPacHost();
  std::vector<std::string> local =
      host->ResolveName("localhost", AddressFamilies::kIpv4, milliseconds(2000));
  EXPECT_NE(std::find(local.begin(), local.end(), "127.0.0.1"), local.end());
  for (const std::string& address : local) EXPECT_FALSE(ParseIpAddress(address)->ipv6);
  EXPECT_EQ(host->ResolveName("::1", AddressFamilies::kAll, milliseconds(2000)),
            std::vector<std::string>{"::1"});
  EXPECT_TRUE(host->ResolveName("::1", AddressFamilies::kIpv4, milliseconds(2000)).empty());
}

TEST(SystemPacHost, OutwardAddressesAreAddressesOfTheFamiliesAsked) {
  auto host = MakeSystemPacHost();
  std::vector<std::string> ipv4 = host->OutwardAddresses(AddressFamilies::kIpv4);
  EXPECT_LE(ipv4.size(), 1u);
  for (const std::string& address : ipv4) {
    std::optional<pac::IpAddress> parsed = ParseIpAddress(address);
    ASSERT_TRUE(parsed) << address;
    EXPECT_FALSE(parsed->ipv6);
  }
  for (const std::string& address : host->OutwardAddresses(AddressFamilies::kAll)) {
    EXPECT_TRUE(ParseIpAddress(address)) << address;
  }
}

TEST(SystemPacHost, UtcOffsetFollowsTheLocalZoneEastPositive) {
  const char* saved = std::getenv("TZ");
  const std::string saved_zone = saved ? saved : "";
  auto host = MakeSystemPacHost();
  // POSIX zone strings count west positive: "XST-2" is two hours east of UTC.
  setenv("TZ", "XST-2", 1);
  tzset();
  EXPECT_EQ(host->UtcOffset(host->Now()), std::chrono::hours(2));
  setenv("TZ", "YST5", 1);
  tzset();
  EXPECT_EQ(host->UtcOffset(host->Now()), std::chrono::hours(-5));
  if (saved) {
    setenv("TZ", saved_zone.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
