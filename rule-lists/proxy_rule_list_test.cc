#include "rule-lists/proxy_rule_list.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace norvo::qvlibrary::nodeproxyresolver {
namespace {

using Entries = std::map<std::string, std::string>;

std::string Duplicate(const std::string& server) {
  return "\nDuplicate entry in rule list " + server + ". \n";
}

struct Parsed {
  Entries entries;
  std::string errors;
  std::string text_after;  // the text once its keys were folded in place
};

Parsed Parse(std::string text) {
  const ProxyRuleList list(text.data(), text.size());
  Parsed parsed;
  list.ForEachEntry([&parsed](std::string_view key, std::string_view server) {
    EXPECT_TRUE(parsed.entries.emplace(key, server).second) << "key listed twice: " << key;
  });
  parsed.errors = list.ErrorsText();
  parsed.text_after = text;
  return parsed;
}

TEST(ProxyRuleListParse, BuildsEntriesAndErrors) {
  const struct {
    const char* text;
    Entries entries;
    std::string errors;
  } cases[] = {
      {"p1:8080", {{"default", "p1:8080"}}, ""},
      {"http=p1:80;https=p2:443", {{"http", "p1:80"}, {"https", "p2:443"}}, ""},
      {";;http=p1:80;;", {{"http", "p1:80"}}, ""},
      {"HTTP=p1:80", {{"http", "p1:80"}}, ""},
      {"HTTP=P1:80 Q:1", {{"http", "P1:80"}, {"default", "Q:1"}}, ""},
      {"http=p1:80 http=p2:80", {{"http", "p1:80"}}, Duplicate("p2:80")},
      {"http=p1:80 HTTP=p2:80", {{"http", "p1:80"}}, Duplicate("p2:80")},
      {"p1:80;p2:80", {{"default", "p1:80"}}, Duplicate("p2:80")},
      {"DEFAULT=p1:80 p3:80", {{"default", "p1:80"}}, Duplicate("p3:80")},
      {"p3:80 Default=p1:80", {{"default", "p3:80"}}, Duplicate("p1:80")},
      {"=p1:80 http= ==", {}, ""},
      {"a==", {{"a", "="}}, ""},
      {"http=p1:80=x", {{"http", "p1:80=x"}}, ""},
      {"socks=s:1080", {{"socks", "s:1080"}}, ""},
      {"", {}, ""},
      {" ;\t\r\n ", {}, ""},
      {"http=p1:80\thttps=p2:443\nftp=p3:21\rp0:1",
       {{"ftp", "p3:21"}, {"http", "p1:80"}, {"https", "p2:443"}, {"default", "p0:1"}},
       ""},
      {"http=p1:80;http=p2:80;Http=p3:80",
       {{"http", "p1:80"}},
       Duplicate("p2:80") + Duplicate("p3:80")},
      {"http=p1:80 =x http=p2:80", {{"http", "p1:80"}}, Duplicate("p2:80")},
      {"AZaz09=s:1 @[`{=s:2", {{"azaz09", "s:1"}, {"@[`{", "s:2"}}, ""},  // A-Z's neighbours stay
      {"\xc3\x84X\xc0\xda=s:1", {{"\xc3\x84x\xc0\xda", "s:1"}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Parsed parsed = Parse(c.text);
    EXPECT_EQ(parsed.entries, c.entries);
    EXPECT_EQ(parsed.errors, c.errors);
  }
}

TEST(ProxyRuleListParse, FoldsOnlyTheKeysInPlace) {
  constexpr char kText[] = "HTTP=\xc3\xa9:80;\0X Q=P:1 DEFAULT=Z:2 =A:1 B= S=T=U";
  constexpr char kFolded[] = "http=\xc3\xa9:80;\0X q=P:1 default=Z:2 =A:1 B= s=T=U";
  const Parsed parsed = Parse(std::string(kText, sizeof kText - 1));
  EXPECT_EQ(parsed.text_after, std::string(kFolded, sizeof kFolded - 1));
  EXPECT_EQ(parsed.entries, (Entries{{"http", "\xc3\xa9:80"},
                                     {"default", std::string("\0X", 2)},
                                     {"q", "P:1"},
                                     {"s", "T=U"}}));
  EXPECT_EQ(parsed.errors, Duplicate("Z:2"));
}

// Past the flat table the entries move to a map; first-wins and message order must not change.
TEST(ProxyRuleListParse, KeepsItsRulesBeyondTheFlatTable) {
  std::string text;
  Entries expected;
  for (int i = 0; i < 40; ++i) {
    text += "K" + std::to_string(i) + "=s" + std::to_string(i) + ";";
    expected.emplace("k" + std::to_string(i), "s" + std::to_string(i));
    if (i == 10) text += "k3=early ";
  }
  text += "k39=late K0=first";
  const Parsed parsed = Parse(text);
  EXPECT_EQ(parsed.entries, expected);
  EXPECT_EQ(parsed.errors, Duplicate("early") + Duplicate("late") + Duplicate("first"));

  std::string big = text;
  ProxyRuleList list(big.data(), big.size());
  ASSERT_NE(list.Find("k39"), nullptr);
  EXPECT_EQ(*list.Find("k39"), "s39");
  EXPECT_EQ(list.Find("K39"), nullptr);
}

TEST(ProxyRuleListFind, ComparesTheKeyExactly) {
  std::string text = "HTTP=p1:80 p0:3128";
  const ProxyRuleList list(text.data(), text.size());
  ASSERT_NE(list.Find("http"), nullptr);
  EXPECT_EQ(*list.Find("http"), "p1:80");
  EXPECT_EQ(list.Find("HTTP"), nullptr);
  EXPECT_EQ(list.Find("htt"), nullptr);
  EXPECT_EQ(list.Find("https"), nullptr);
  EXPECT_EQ(list.Find(""), nullptr);
  EXPECT_EQ(list.DefaultServer(), "p0:3128");

  std::string no_default_text = "http=p1:80";
  const ProxyRuleList no_default(no_default_text.data(), no_default_text.size());
  EXPECT_EQ(no_default.DefaultServer(), "");
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver
