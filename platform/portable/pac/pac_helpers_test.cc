// The helpers' documented meanings: cases from the Netscape helpers' documentation (MDN's proxy
// auto-configuration page) and from Microsoft's IPv6 extensions, evaluated by scripts.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "platform/portable/pac/pac_script.h"
#include "platform/portable/pac/scripted_pac_host.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::pac {
namespace {

// Reads "YYYY-MM-DD HH:MM:SS" as UTC. timegm ignores the zone of the machine, so the range tests
// get the same moment wherever they run. Callers must give all six fields.
std::chrono::system_clock::time_point UtcAt(const char* text) {
  std::tm fields{};
  std::sscanf(text, "%d-%d-%d %d:%d:%d", &fields.tm_year, &fields.tm_mon, &fields.tm_mday,
              &fields.tm_hour, &fields.tm_min, &fields.tm_sec);
  // std::tm counts years from 1900 and months from 0, so 2027-01 is stored as 127 and 0.
  fields.tm_year -= 1900;
  fields.tm_mon -= 1;
  return std::chrono::system_clock::from_time_t(timegm(&fields));
}

// What `expression` gives, as String() writes it, inside FindProxyForURL(url, host).
std::string Evaluate(ScriptedPacHost& host, const std::string& expression,
                     const char* function = "FindProxyForURL") {
  // Each call loads a new script on a new heap, so lookups cached for one expression never serve
  // another, while changes made to `host` between calls do take effect. The expression is pasted
  // in as source, so a syntax error in it ends as a load failure. String() is needed because
  // FindProxy gives kNotAString for a boolean, number or null.
  PacLoadResult loaded = PacScript::Load(
      std::string("function ") + function + "(url, host) { return String(" + expression + "); }",
      host);
  // Failures come back as text with a prefix, so a broken expression shows its reason in the
  // comparison that fails and the remaining cases still run.
  if (!loaded.script) return "load failed: " + loaded.message;
  PacResult result = loaded.script->FindProxy("http://www.example/", "www.example");
  if (result.outcome != PacOutcome::kAnswer) return "failed: " + result.text;
  return result.text;
}

// `expected` is the text after String(): a null result is "null", while "" stands for an empty
// string.
struct HelperCase {
  const char* expression;
  const char* expected;
};

// Uses EXPECT rather than ASSERT, so one wrong row does not hide those after it. The expression is
// streamed because every row fails at the same source line.
void ExpectAll(ScriptedPacHost& host, std::initializer_list<HelperCase> cases) {
  for (const HelperCase& c : cases)
    EXPECT_EQ(Evaluate(host, c.expression), c.expected) << c.expression;
}

TEST(PacHelpers, HostNameConditions) {
  ScriptedPacHost host;
  // Needed for isResolvable alone; the other helpers in this table compare text and look nothing
  // up.
  host.ipv4_names["www.mozilla.org"] = {"104.16.41.2"};
  ExpectAll(host, {
                      {"isPlainHostName('www.mozilla.org')", "false"},
                      {"isPlainHostName('www')", "true"},
                      {"dnsDomainIs('www.mozilla.org', '.mozilla.org')", "true"},
                      {"dnsDomainIs('www', '.mozilla.org')", "false"},
                      {"localHostOrDomainIs('www.mozilla.org', 'www.mozilla.org')", "true"},
                      {"localHostOrDomainIs('www', 'www.mozilla.org')", "true"},
                      {"localHostOrDomainIs('www.google.com', 'www.mozilla.org')", "false"},
                      {"localHostOrDomainIs('home.mozilla.org', 'www.mozilla.org')", "false"},
                      {"isResolvable('www.mozilla.org')", "true"},
                      {"isResolvable('bogus.domain.foobar')", "false"},
                      {"dnsDomainLevels('www')", "0"},
                      {"dnsDomainLevels('mozilla.org')", "1"},
                      {"dnsDomainLevels('www.mozilla.org')", "2"},
                  });
}

// convert_addr puts the first byte highest: 104*16777216 + 16*65536 + 41*256 + 2 = 1745889538. The
// last isInNet row has a mask that leaves no bit to compare, yet it is false because a host
// without an address is never tested against the mask.
TEST(PacHelpers, AddressConditions) {
  ScriptedPacHost host;
  host.ipv4_names["www.mozilla.org"] = {"104.16.41.2"};
  host.ipv4_names["host.example"] = {"198.95.249.79"};
  host.outward_ipv4 = {"192.168.1.20"};
  ExpectAll(host, {
                      {"dnsResolve('www.mozilla.org')", "104.16.41.2"},
                      {"dnsResolve('bogus.domain.foobar')", "null"},
                      {"dnsResolve('10.1.2.3')", "10.1.2.3"},
                      {"convert_addr('104.16.41.2')", "1745889538"},
                      {"myIpAddress()", "192.168.1.20"},
                      {"isInNet('host.example', '198.95.249.79', '255.255.255.255')", "true"},
                      {"isInNet('host.example', '198.95.0.0', '255.255.0.0')", "true"},
                      {"isInNet('host.example', '198.96.0.0', '255.255.0.0')", "false"},
                      {"isInNet('198.95.3.4', '198.95.0.0', '255.255.0.0')", "true"},
                      {"isInNet('bogus.domain.foobar', '0.0.0.0', '0.0.0.0')", "false"},
                  });
  // With no outward address the helper falls back to loopback instead of answering null.
  host.outward_ipv4.clear();
  EXPECT_EQ(Evaluate(host, "myIpAddress()"), "127.0.0.1");
}

// Characters special to regular expressions must match themselves, and '*' may match nothing, as
// in the '' and 'a*c*' rows. Case counts here, unlike in dnsDomainIs. The four backslashes in the
// C++ source are two in the script and so one in the string compared.
TEST(PacHelpers, ShellExpressionsTreatOnlyStarAndQuestionMarkAsSpecial) {
  ScriptedPacHost host;
  ExpectAll(host,
            {
                {"shExpMatch('http://home.netscape.com/people/ari/index.html', '*/ari/*')", "true"},
                {"shExpMatch('http://home.netscape.com/people/montulli/index.html', "
                 "'*/ari/*')",
                 "false"},
                {"shExpMatch('a+b.example', 'a+b.example')", "true"},
                {"shExpMatch('aab.example', 'a+b.example')", "false"},
                {"shExpMatch('x.example', '?.example')", "true"},
                {"shExpMatch('xy.example', '?.example')", "false"},
                {"shExpMatch('a.b', 'a[.]b')", "false"},
                {"shExpMatch('a[.]b', 'a[.]b')", "true"},
                {"shExpMatch('(x)|^y$', '(x)|^y$')", "true"},
                {"shExpMatch('a\\\\b', 'a\\\\b')", "true"},
                {"shExpMatch('anything', '*')", "true"},
                {"shExpMatch('', '*')", "true"},
                {"shExpMatch('abc', 'a*c*')", "true"},
                {"shExpMatch('WWW.example', 'www.*')", "false"},
            });
}

TEST(PacHelpers, WeekdayRanges) {
  ScriptedPacHost host;
  // Saturday 23:30 UTC, already Sunday where the local zone is two hours east.
  host.now = UtcAt("2027-01-02 23:30:00");
  // Makes the local time Sunday 01:30, so each row shows which clock it used: 'SAT' holds only
  // with 'GMT', and 'SUN' only without. A range whose first day comes later in the week wraps, so
  // FRI to MON includes Sunday.
  host.utc_offset = std::chrono::hours(2);
  ExpectAll(host, {
                      {"weekdayRange('MON', 'FRI')", "false"},
                      {"weekdayRange('MON', 'FRI', 'GMT')", "false"},
                      {"weekdayRange('SAT')", "false"},
                      {"weekdayRange('SAT', 'GMT')", "true"},
                      {"weekdayRange('SUN')", "true"},
                      {"weekdayRange('FRI', 'MON')", "true"},
                      {"weekdayRange('MON', 'SAT')", "false"},
                      {"weekdayRange('MON', 'SAT', 'GMT')", "true"},
                  });
  // The two-hour offset still applies, but 14:00 local is the same day.
  host.now = UtcAt("2027-01-06 12:00:00");  // A Wednesday.
  ExpectAll(host, {
                      {"weekdayRange('MON', 'FRI')", "true"},
                      {"weekdayRange('FRI', 'MON')", "false"},
                  });
}

// A lone number is a day or a year by its size: 24 is tested as a day, 1995 as a year. Ranges
// without a year can wrap past December, so NOV to FEB holds on 24 December; with years given,
// both ends are fixed dates.
TEST(PacHelpers, DateRanges) {
  ScriptedPacHost host;
  host.now = UtcAt("1995-12-24 10:00:00");
  ExpectAll(host, {
                      {"dateRange(1)", "false"},
                      {"dateRange(24)", "true"},
                      {"dateRange(1, 'GMT')", "false"},
                      {"dateRange(1, 15)", "false"},
                      {"dateRange(20, 31)", "true"},
                      {"dateRange(24, 'DEC')", "true"},
                      {"dateRange(24, 'DEC', 1995)", "true"},
                      {"dateRange(24, 'DEC', 1996)", "false"},
                      {"dateRange('JAN', 'MAR')", "false"},
                      {"dateRange('NOV', 'FEB')", "true"},
                      {"dateRange(1, 'JUN', 15, 'AUG')", "false"},
                      {"dateRange(1, 'DEC', 31, 'DEC')", "true"},
                      {"dateRange(1, 'JUN', 1995, 15, 'AUG', 1995)", "false"},
                      {"dateRange(1, 'DEC', 1995, 15, 'JAN', 1996)", "true"},
                      {"dateRange('OCT', 1995, 'MAR', 1996)", "true"},
                      {"dateRange(1995)", "true"},
                      {"dateRange(1995, 1997)", "true"},
                      {"dateRange(1996, 1997)", "false"},
                  });
  // Christmas Eve in the local zone, an hour east, starts before it does in GMT.
  host.now = UtcAt("1995-12-23 23:30:00");
  // Moves 23:30 on the 23rd to 00:30 on the 24th locally, while the 'GMT' form still sees the
  // 23rd.
  host.utc_offset = std::chrono::hours(1);
  ExpectAll(host, {
                      {"dateRange(24, 'DEC')", "true"},
                      {"dateRange(24, 'DEC', 'GMT')", "false"},
                  });
}

TEST(PacHelpers, TimeRanges) {
  ScriptedPacHost host;
  host.now = UtcAt("2027-01-02 12:30:00");
  ExpectAll(host, {
                      {"timeRange(12)", "true"},
                      {"timeRange(12, 13)", "true"},
                      {"timeRange(12, 'GMT')", "true"},
                      {"timeRange(9, 17)", "true"},
                      {"timeRange(8, 30, 17, 0)", "true"},
                      {"timeRange(0, 0, 0, 0, 0, 30)", "false"},
                      {"timeRange(13)", "false"},
                  });
  // With hours alone the end hour is left out: 12 to 13 held at 12:30 and no longer does at 13:30.
  host.now = UtcAt("2027-01-02 13:30:00");
  ExpectAll(host, {{"timeRange(12, 13)", "false"}, {"timeRange(12)", "false"}});
  // The same end reads differently by form. At 17:00:30 the hour form 9 to 17 is over, but the
  // form with minutes includes the whole of minute 17:00.
  host.now = UtcAt("2027-01-02 17:00:30");
  ExpectAll(host, {{"timeRange(9, 17)", "false"}, {"timeRange(8, 30, 17, 0)", "true"}});
  // The form with seconds includes its last second, 30 here, and 22 to 2 wraps past midnight.
  host.now = UtcAt("2027-01-02 00:00:30");
  ExpectAll(host, {{"timeRange(0, 0, 0, 0, 0, 30)", "true"}, {"timeRange(22, 2)", "true"}});
  // One second past the included end.
  host.now = UtcAt("2027-01-02 00:00:31");
  EXPECT_EQ(Evaluate(host, "timeRange(0, 0, 0, 0, 0, 30)"), "false");
  // The local forms read the host's zone: 12:30 UTC is 14:30 two hours east.
  host.now = UtcAt("2027-01-02 12:30:00");
  host.utc_offset = std::chrono::hours(2);
  ExpectAll(host, {{"timeRange(14)", "true"}, {"timeRange(12, 'GMT')", "true"}});
}

// isInNetEx tries each address, so 'dual.example' matches an IPv4 prefix through its second one. A
// /48 covers the first three groups, which is why ffff and fffe differ. A prefix without a length,
// or with 33 bits for IPv4, matches nothing. Sorting puts IPv6 before IPv4, and the fe80 address
// before the 2001 one although its value is higher; one bad entry empties the whole result.
TEST(PacHelpers, Ipv6Extensions) {
  ScriptedPacHost host;
  // The Ex helpers ask for every family, so these names go in all_names rather than ipv4_names.
  // The order matters: dnsResolveEx joins the addresses as the host gives them.
  host.all_names["dual.example"] = {"2001:db8::5", "198.95.249.79"};
  host.all_names["v6.example"] = {"3ffe:8311:ffff:1::2"};
  host.outward_all = {"2001:db8::20", "192.168.1.20"};
  ExpectAll(host, {
                      {"isResolvableEx('dual.example')", "true"},
                      {"isResolvableEx('bogus.domain.foobar')", "false"},
                      {"dnsResolveEx('dual.example')", "2001:db8::5;198.95.249.79"},
                      {"dnsResolveEx('bogus.domain.foobar')", ""},
                      {"dnsResolveEx('::1')", "::1"},
                      {"myIpAddressEx()", "2001:db8::20;192.168.1.20"},
                      {"isInNetEx('dual.example', '198.95.249.79/32')", "true"},
                      {"isInNetEx('dual.example', '198.95.0.0/16')", "true"},
                      {"isInNetEx('v6.example', '3ffe:8311:ffff::/48')", "true"},
                      {"isInNetEx('v6.example', '3ffe:8311:fffe::/48')", "false"},
                      {"isInNetEx('198.95.1.1', '198.95.0.0/16')", "true"},
                      {"isInNetEx('198.95.1.1', '3ffe:8311:ffff::/48')", "false"},
                      {"isInNetEx('3ffe:8311:ffff::1', '198.95.0.0/16')", "false"},
                      {"isInNetEx('198.95.1.1', '198.95.0.0')", "false"},
                      {"isInNetEx('198.95.1.1', '198.95.0.0/33')", "false"},
                      {"isInNetEx('10.0.0.1;198.95.1.1', '198.95.0.0/16')", "true"},
                      {"sortIpAddressList('2001:4898:28:3:201:2ff:feea:fc14;157.59.139.22;"
                       "fe80::5efe:157.59.139.22')",
                       "fe80::5efe:157.59.139.22;2001:4898:28:3:201:2ff:feea:fc14;157.59.139.22"},
                      {"sortIpAddressList('10.0.0.2;10.0.0.1;::1')", "::1;10.0.0.1;10.0.0.2"},
                      {"sortIpAddressList('10.0.0.1;not an address')", ""},
                      {"getClientVersion()", "1.0"},
                  });
  // Unlike myIpAddress, the Ex form has no loopback fallback.
  host.outward_all.clear();
  EXPECT_EQ(Evaluate(host, "myIpAddressEx()"), "");
}

TEST(PacHelpers, NameLookupsAreCachedAndBoundedPerEvaluation) {
  ScriptedPacHost host;
  host.ipv4_names["a.example"] = {"10.0.0.1"};
  PacLimits limits;
  // Names that fail count too: a.example, n0.example and n1.example use up the three, and
  // n2.example onwards get an empty answer without the host being asked.
  limits.most_name_lookups = 3;
  // Passed to the host with each lookup; it is separate from the time the script itself may run.
  limits.lookup_deadline = std::chrono::milliseconds(250);
  PacLoadResult loaded = PacScript::Load(R"(
      function FindProxyForURL(url, host) {
        var seen = [dnsResolve('A.example'), dnsResolve('a.example'), isResolvable('a.example'),
                    isInNet('a.example', '10.0.0.0', '255.0.0.0'), dnsResolve('10.9.9.9')];
        for (var i = 0; i < 10; i++) seen.push(dnsResolve('n' + i + '.example'));
        return seen.join(',');
      })",
                                         host, limits);
  // Must stop the test here, as the script is dereferenced next.
  ASSERT_TRUE(loaded.script) << loaded.message;
  // Array join writes null as nothing, so the ten failed names show up as ten trailing commas.
  PacResult first = loaded.script->FindProxy("http://x/", "x");
  // One lookup for a.example, none for the literal, two more names, then no more asked.
  EXPECT_EQ(first.text, "10.0.0.1,10.0.0.1,true,true,10.9.9.9,,,,,,,,,,");
  // ASSERT guards the indexing below.
  ASSERT_EQ(host.asked.size(), 3u);
  // The script asked for 'A.example' first; names are lowered before the lookup, which is also why
  // both spellings share one cache entry.
  EXPECT_EQ(host.asked[0].first, "a.example");
  EXPECT_EQ(host.deadlines[0], std::chrono::milliseconds(250));
  // The next evaluation asks again.
  loaded.script->FindProxy("http://x/", "x");
  // Each run clears the cache and with it the count, so the same three names are asked again: 3 +
  // 3.
  EXPECT_EQ(host.asked.size(), 6u);
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::pac
