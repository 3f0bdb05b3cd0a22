#include "platform/posix/settings_cache.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {
namespace {

std::string ProxyOf(const std::optional<IeProxyConfig>& config) {
  return config && config->proxy.utf8 ? *config->proxy.utf8 : "(none)";
}

// A GNOME reader whose answer says how often it was asked; a kioslaverc folder of its own; the
// watch's part played by the test, and undone after it.
class SettingsCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/settings-cache-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    if (started_) NoteWatchStopped(ChangeKind::kSettings);
    cache_.SetWatched({});
    std::filesystem::remove_all(folder_);
  }

  void Watch(WatchedSources sources) {
    cache_.SetWatched(std::move(sources));
    NoteWatchStarted(ChangeKind::kSettings);
    started_ = true;
  }
  void WriteKioslaverc(const std::string& lines) {
    std::ofstream(folder_ + "/kioslaverc") << "[Proxy Settings]\n" << lines;
  }
  CallerContext Caller(std::map<std::string, std::string> more = {}) {
    more.emplace("XDG_CONFIG_HOME", folder_);
    return CallerContext{more};
  }
  std::string Gnome() { return ProxyOf(cache_.Readers().gnome(CallerContext{})); }
  std::string Kde(const CallerContext& caller) { return ProxyOf(cache_.Readers().kde(caller)); }

  int gnome_reads_ = 0;
  std::function<void()> while_reading_;
  DesktopSettingsCache cache_{[this] {
    if (while_reading_) while_reading_();
    IeProxyConfig config;
    config.proxy = WinHttpString::Text("gnome:" + std::to_string(++gnome_reads_));
    return std::optional<IeProxyConfig>(config);
  }};
  std::string folder_;
  bool started_ = false;
};

TEST_F(SettingsCacheTest, GnomeIsReadOncePerChangeOnlyWhileItsWatchRuns) {
  cache_.SetWatched({true, std::nullopt});
  EXPECT_EQ(Gnome(), "gnome:1");  // watched, but no watch runs
  EXPECT_EQ(Gnome(), "gnome:2");
  Watch({true, std::nullopt});
  EXPECT_EQ(Gnome(), "gnome:3");
  EXPECT_EQ(Gnome(), "gnome:3");
  NoteChange(ChangeKind::kSettings);
  EXPECT_EQ(Gnome(), "gnome:4");
  EXPECT_EQ(Gnome(), "gnome:4");
  NoteWatchStopped(ChangeKind::kSettings);
  started_ = false;
  EXPECT_EQ(Gnome(), "gnome:5");
  EXPECT_EQ(Gnome(), "gnome:6");
}

TEST_F(SettingsCacheTest, GnomeIsNotKeptWhereOnlyKdeIsWatched) {
  Watch({false, folder_});
  EXPECT_EQ(Gnome(), "gnome:1");
  EXPECT_EQ(Gnome(), "gnome:2");
}

TEST_F(SettingsCacheTest, AChangeDuringTheReadLeavesItUnkept) {
  Watch({true, std::nullopt});
  while_reading_ = [] { NoteChange(ChangeKind::kSettings); };
  EXPECT_EQ(Gnome(), "gnome:1");
  while_reading_ = nullptr;
  EXPECT_EQ(Gnome(), "gnome:2");
  EXPECT_EQ(Gnome(), "gnome:2");
}

TEST_F(SettingsCacheTest, KioslavercIsKeptForTheWatchedFolderOnly) {
  WriteKioslaverc("ProxyType=1\nhttpProxy=http://a:1\n");
  Watch({false, folder_});
  EXPECT_EQ(Kde(Caller()), "http=a:1");
  WriteKioslaverc("ProxyType=1\nhttpProxy=http://b:2\n");
  EXPECT_EQ(Kde(Caller()), "http=a:1");  // kept: no change was heard
  // Another caller's folder is read as it is.
  const std::string other = folder_ + "/other";
  std::filesystem::create_directory(other);
  std::ofstream(other + "/kioslaverc") << "[Proxy Settings]\nProxyType=1\nhttpProxy=http://o:3\n";
  EXPECT_EQ(Kde(CallerContext{{{"XDG_CONFIG_HOME", other}}}), "http=o:3");
  NoteChange(ChangeKind::kSettings);
  EXPECT_EQ(Kde(Caller()), "http=b:2");
  std::filesystem::remove(folder_ + "/kioslaverc");
  EXPECT_EQ(Kde(Caller()), "http=b:2");
  NoteChange(ChangeKind::kSettings);
  EXPECT_EQ(Kde(Caller()), "(none)");
}

TEST_F(SettingsCacheTest, KioslavercKeptStillReadsEachCallersVariables) {
  WriteKioslaverc("ProxyType=4\nhttpProxy=http_proxy\n");
  Watch({false, folder_});
  EXPECT_EQ(Kde(Caller({{"http_proxy", "http://e1:1"}})), "http=e1:1");
  EXPECT_EQ(Kde(Caller({{"http_proxy", "http://e2:2"}})), "http=e2:2");
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
