#include "platform/posix/settings_source.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {
namespace {

TEST(SettingsSourceTest, TheDesktopFromTheSessionVariables) {
  const struct {
    std::map<std::string, std::string> environment;
    Desktop desktop;
  } rows[] = {
      {{}, Desktop::kOther},
      {{{"XDG_CURRENT_DESKTOP", "GNOME"}}, Desktop::kGnome},
      {{{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}, Desktop::kGnome},
      {{{"XDG_CURRENT_DESKTOP", "Unity:Unity7:ubuntu"}}, Desktop::kGnome},
      {{{"XDG_CURRENT_DESKTOP", "X-Cinnamon"}}, Desktop::kGnome},
      {{{"XDG_CURRENT_DESKTOP", "Budgie:GNOME"}}, Desktop::kGnome},
      {{{"XDG_CURRENT_DESKTOP", "Pantheon"}}, Desktop::kGnome},
      {{{"XDG_CURRENT_DESKTOP", "kde"}}, Desktop::kKde},
      {{{"XDG_CURRENT_DESKTOP", "XFCE"}, {"KDE_FULL_SESSION", "true"}}, Desktop::kOther},
      {{{"KDE_FULL_SESSION", "true"}, {"DESKTOP_SESSION", "gnome"}}, Desktop::kKde},
      {{{"KDE_FULL_SESSION", "false"}, {"DESKTOP_SESSION", "gnome"}}, Desktop::kGnome},
      {{{"DESKTOP_SESSION", "plasma"}}, Desktop::kKde},
      {{{"DESKTOP_SESSION", "ubuntu"}}, Desktop::kGnome},
      {{{"DESKTOP_SESSION", "cinnamon"}}, Desktop::kGnome},
      {{{"DESKTOP_SESSION", "xfce"}}, Desktop::kOther},
  };
  for (const auto& row : rows) {
    std::string label;
    for (const auto& [name, value] : row.environment) label += name + "=" + value + " ";
    SCOPED_TRACE(label);
    EXPECT_EQ(DesktopOf(CallerContext{row.environment}), row.desktop);
  }
}

IeProxyConfig Read(SettingsSource source) {
  IeProxyConfig config;
  config.source = source;
  config.proxy = WinHttpString::Text("desktop:1");
  return config;
}

TEST(SettingsSourceTest, EnvironmentThenTheDesktopThenNone) {
  std::vector<std::string> asked;
  const DesktopReaders readers{[&asked](const CallerContext&) {
                                 asked.emplace_back("gnome");
                                 return std::optional<IeProxyConfig>(Read(SettingsSource::kGnome));
                               },
                               [&asked](const CallerContext&) {
                                 asked.emplace_back("kde");
                                 return std::optional<IeProxyConfig>();
                               }};
  const struct {
    const char* label;
    std::map<std::string, std::string> environment;
    SettingsSource source;
    std::vector<std::string> asked;
  } rows[] = {
      {"a proxy variable wins",
       {{"https_proxy", "p:1"}, {"XDG_CURRENT_DESKTOP", "GNOME"}},
       SettingsSource::kEnvironment,
       {}},
      {"no_proxy alone names no proxy",
       {{"no_proxy", "localhost"}, {"XDG_CURRENT_DESKTOP", "GNOME"}},
       SettingsSource::kGnome,
       {"gnome"}},
      {"KDE unreadable is none", {{"XDG_CURRENT_DESKTOP", "KDE"}}, SettingsSource::kNone, {"kde"}},
      {"another desktop is none", {{"XDG_CURRENT_DESKTOP", "XFCE"}}, SettingsSource::kNone, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    asked.clear();
    const IeProxyConfig config = ChooseSettings(CallerContext{row.environment}, readers);
    EXPECT_EQ(config.source, row.source);
    EXPECT_EQ(asked, row.asked);
  }
}

TEST(SettingsSourceTest, NoneKeepsNoProxyAsTheBypassList) {
  const IeProxyConfig config = ChooseSettings(CallerContext{{{"no_proxy", "localhost"}}}, {});
  EXPECT_EQ(config.source, SettingsSource::kNone);
  EXPECT_FALSE(config.proxy.present);
  EXPECT_EQ(config.proxy_bypass.utf8, "localhost");
}

TEST(SettingsSourceTest, WhichBypassListsExemptLoopback) {
  const struct {
    BypassSyntax syntax;
    std::optional<std::string> list;
    bool exempt;
  } rows[] = {
      {BypassSyntax::kNoProxy, std::nullopt, false},
      {BypassSyntax::kNoProxy, "example.com, 127.0.0.1", true},
      {BypassSyntax::kIgnoreHosts, "localhost,127.0.0.0/8,::1", true},
      {BypassSyntax::kIgnoreHosts, "::1", true},
      {BypassSyntax::kIgnoreHosts, "<local>", false},
      {BypassSyntax::kIgnoreHosts, "*.corp", false},
      {BypassSyntax::kNoProxyFor, "<local>", true},
      {BypassSyntax::kNoProxyFor, ".kde.org LOCALHOST", true},
      {BypassSyntax::kNoProxyFor, ".kde.org", false},
      {BypassSyntax::kProxyFor, ".kde.org", true},
      {BypassSyntax::kProxyFor, "localhost", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.list.value_or("<null>"));
    IeProxyConfig config;
    config.bypass_syntax = row.syntax;
    if (row.list) config.proxy_bypass = WinHttpString::Text(*row.list);
    EXPECT_EQ(ExemptsLoopback(config), row.exempt);
  }
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
