#include "platform/posix/proxy_environment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {
namespace {

CallerContext With(std::map<std::string, std::string> environment) {
  return CallerContext{std::move(environment)};
}

TEST(ProxyEnvironmentTest, VariablesBecomeTheManualRuleList) {
  const struct {
    const char* label;
    std::map<std::string, std::string> environment;
    const char* rules;  // nullptr: no manual proxy
  } rows[] = {
      {"nothing set", {}, nullptr},
      {"http only", {{"http_proxy", "http://p1:8080"}}, "http=p1:8080"},
      {"every scheme in order",
       {{"all_proxy", "p0:3128"},
        {"ftp_proxy", "p3:21"},
        {"https_proxy", "p2:443"},
        {"http_proxy", "p1:80"}},
       "http=p1:80;https=p2:443;ftp=p3:21;p0:3128"},
      {"lower case wins", {{"https_proxy", "low:1"}, {"HTTPS_PROXY", "up:2"}}, "https=low:1"},
      {"upper case is the fallback",
       {{"HTTPS_PROXY", "up:2"}, {"FTP_PROXY", "f:3"}, {"ALL_PROXY", "a:4"}},
       "https=up:2;ftp=f:3;a:4"},
      {"upper-case HTTP_PROXY is ignored", {{"HTTP_PROXY", "cgi:80"}}, nullptr},
      {"credentials and path stripped",
       {{"http_proxy", "http://user:p%40ss@proxy.example:3128/path?q#f"}},
       "http=proxy.example:3128"},
      {"IPv6 host kept in brackets", {{"http_proxy", "http://[::1]:8080/"}}, "http=[::1]:8080"},
      {"socks URL is a socks entry", {{"all_proxy", "socks5://s:1080"}}, "socks=s:1080"},
      {"socks4 and SOCKS in capitals",
       {{"http_proxy", "p1:80"}, {"all_proxy", "SOCKS4://s:1080"}},
       "http=p1:80;socks=s:1080"},
      {"socks with name resolution by the proxy",
       {{"all_proxy", "socks5h://s:1080"}},
       "socks=s:1080"},
      {"socks4a in any variable", {{"https_proxy", "Socks4a://s:1080"}}, "socks=s:1080"},
      {"one socks entry only",
       {{"https_proxy", "socks://a:1"}, {"all_proxy", "socks5://b:2"}},
       "socks=a:1"},
      {"a look-alike scheme is no socks", {{"all_proxy", "socks6://s:1"}}, "s:1"},
      {"a value without a host adds nothing", {{"http_proxy", "http:///"}}, nullptr},

      // Credentials end at the last '@', wherever a '/', '?' or '#' lies before it.
      {"password with '/'", {{"http_proxy", "http://u:pa/ss@p1:80"}}, "http=p1:80"},
      {"password with '@'", {{"http_proxy", "http://u:p@ss@p1:80/"}}, "http=p1:80"},
      {"password with '?' and '#'", {{"http_proxy", "u:p?a#b@p1:80"}}, "http=p1:80"},
      {"user name only", {{"http_proxy", "http://u@[::1]:3128"}}, "http=[::1]:3128"},
      {"no '@': the path begins at the first '/'", {{"http_proxy", "p1:80/a:b"}}, "http=p1:80"},
      {"'://' in a path is no scheme", {{"http_proxy", "p1:80/x://y"}}, "http=p1:80"},

      // A value must not add rules: a host part that would split into more entries, or read as
      // a rule of its own, is no proxy address and the variable is ignored.
      {"';' and a rule", {{"http_proxy", "http://p1;https=evil:1"}}, nullptr},
      {"whitespace and a rule",
       {{"http_proxy", "p1:80"}, {"https_proxy", "p2 http=evil:1"}},
       "http=p1:80"},
      {"each separator byte",
       {{"http_proxy", "a\tb"},
        {"https_proxy", "a\nb"},
        {"ftp_proxy", "a\vb"},
        {"all_proxy", "a\rb\fc"}},
       nullptr},
      {"'=' alone", {{"all_proxy", "https=evil:1"}}, nullptr},
      {"a socks value with a rule",
       {{"all_proxy", "socks5://s:1;http=evil:1"}, {"http_proxy", "p1:80"}},
       "http=p1:80"},
      {"separators in credentials and path are dropped with them",
       {{"http_proxy", "http://u;https=x:1 @p1:80/;ftp=y:2"}},
       "http=p1:80"},
      {"bytes above ASCII are no separators",
       {{"http_proxy", "h\xc3\xa9te:80"}},
       "http=h\xc3\xa9te:80"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const IeProxyConfig config = ProxyConfigFromEnvironment(With(row.environment));
    EXPECT_FALSE(config.auto_detect);
    EXPECT_FALSE(config.auto_config_url.present);
    if (row.rules == nullptr) {
      EXPECT_FALSE(config.proxy.present);
    } else {
      EXPECT_EQ(config.proxy.utf8.value_or("<none>"), row.rules);
    }
  }
}

TEST(ProxyEnvironmentTest, NoProxyIsTheBypassList) {
  EXPECT_EQ(ProxyConfigFromEnvironment(With({{"no_proxy", "a,b"}})).proxy_bypass.utf8, "a,b");
  EXPECT_EQ(ProxyConfigFromEnvironment(With({{"NO_PROXY", "c"}})).proxy_bypass.utf8, "c");
  EXPECT_FALSE(ProxyConfigFromEnvironment(With({})).proxy_bypass.present);
}

TEST(ProxyEnvironmentTest, LoopbackEntriesOfTheBypassList) {
  const struct {
    const char* no_proxy;
    bool loopback;
  } rows[] = {
      {"localhost", true},
      {"example.com, LocalHost", true},
      {"127.0.0.1", true},
      {"10.0.0.1,127.1.2.3", true},
      {"::1", true},
      {"[::1]", true},
      {"*", true},
      {"example.com", false},
      {"localhost.example", false},
      {"128.0.0.1,.local", false},
      {"", false},
      {" , ,", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(BypassesLoopback(row.no_proxy), row.loopback) << row.no_proxy;
  }
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
