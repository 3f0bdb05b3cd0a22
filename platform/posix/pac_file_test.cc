#include "platform/posix/pac_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/posix/cache_control.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {
namespace {

TEST(PacFileTest, ThePathAFileUrlNames) {
  const struct {
    const char* url;
    std::optional<std::string> path;
  } rows[] = {
      {"file:///etc/proxy.pac", "/etc/proxy.pac"},
      {"FILE://localhost/etc/proxy.pac", "/etc/proxy.pac"},
      {"file://LocalHost/p", "/p"},
      {"file:/etc/proxy.pac", "/etc/proxy.pac"},
      {"file:///a%20b/c%2Fd.pac?x#y", "/a b/c/d.pac"},
      {"file://server/share/proxy.pac", std::nullopt},
      {"file://localhostile/p", std::nullopt},
      {"file:proxy.pac", std::nullopt},
      {"file://", std::nullopt},
      {"file:///p%00.pac", std::nullopt},
      {"file:///p%4", std::nullopt},
      {"file:///p%zz", std::nullopt},
      {"http://host/p", std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(PathOfFileUrl(row.url), row.path) << row.url;
  }
}

TEST(PacFileTest, OnlyTheUrlSchemesOfScriptsAreFetched) {
  int http_calls = 0;
  const PacFetch fetch = PacUrlFetch([&](const std::string&) {
    ++http_calls;
    return PacFetchResult{"function FindProxyForURL(){}", "", std::nullopt};
  });
  EXPECT_TRUE(fetch("HTTP://a/p").script);
  EXPECT_TRUE(fetch("https://a/p").script);
  EXPECT_FALSE(fetch("ftp://a/p").script);
  EXPECT_FALSE(fetch("httpx://a/p").script);
  EXPECT_FALSE(fetch("file:///nonexistent/proxy.pac").script);
  EXPECT_FALSE(fetch("file:///dev/null").script);  // not a regular file
  EXPECT_EQ(http_calls, 2);
}

TEST(CacheControlTest, FreshnessFromTheHeader) {
  using std::chrono::seconds;
  const struct {
    const char* value;
    std::optional<seconds> freshness;
  } rows[] = {
      {"", std::nullopt},
      {"public", std::nullopt},
      {"max-age=600", seconds(600)},
      {"public, MAX-AGE = 60 ", seconds(60)},
      {"max-age=\"30\"", seconds(30)},
      {"max-age=-1", std::nullopt},
      {"max-age=1x", std::nullopt},
      {"max-age", std::nullopt},
      {"max-agent=5", std::nullopt},
      {"max-age=600, no-cache", seconds(0)},
      {"no-store", seconds(0)},
      {"s-maxage=5", std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(FreshnessOf(row.value), row.freshness) << row.value;
  }
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
