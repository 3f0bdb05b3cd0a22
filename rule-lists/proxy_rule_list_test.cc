#include "rule-lists/proxy_rule_list.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace norvo::qvlibrary::nodeproxyresolver {
namespace {

using Entries = std::map<std::string, std::string>;

std::string Duplicate(const std::string& server) {
  return "Duplicate entry in rule list " + server + ". \n";
}

struct ParseCase {
  const char* text;
  Entries entries;
  std::vector<std::string> errors;
};

TEST(ProxyRuleListParse, BuildsEntriesAndErrors) {
  const ParseCase cases[] = {
      {"p1:8080", {{"default", "p1:8080"}}, {}},
      {"http=p1:80;https=p2:443", {{"http", "p1:80"}, {"https", "p2:443"}}, {}},
      {";;http=p1:80;;", {{"http", "p1:80"}}, {}},
      {"HTTP=p1:80", {{"http", "p1:80"}}, {}},
      {"http=p1:80 http=p2:80", {{"http", "p1:80"}}, {Duplicate("p2:80")}},
      {"http=p1:80 HTTP=p2:80", {{"http", "p1:80"}}, {Duplicate("p2:80")}},
      {"p1:80;p2:80", {{"default", "p1:80"}}, {Duplicate("p2:80")}},
      {"DEFAULT=p1:80 p3:80", {{"default", "p1:80"}}, {Duplicate("p3:80")}},
      {"p3:80 Default=p1:80", {{"default", "p3:80"}}, {Duplicate("p1:80")}},
      {"=p1:80 http= ==", {}, {}},
      {"a==", {{"a", "="}}, {}},
      {"http=p1:80=x", {{"http", "p1:80=x"}}, {}},
      {"socks=s:1080", {{"socks", "s:1080"}}, {}},
      {"", {}, {}},
      {" ;\t\r\n ", {}, {}},
      {"http=p1:80\thttps=p2:443\nftp=p3:21\rp0:1",
       {{"ftp", "p3:21"}, {"http", "p1:80"}, {"https", "p2:443"}, {"default", "p0:1"}},
       {}},
      {"http=p1:80;http=p2:80;Http=p3:80",
       {{"http", "p1:80"}},
       {Duplicate("p2:80"), Duplicate("p3:80")}},
      {"http=p1:80 =x http=p2:80", {{"http", "p1:80"}}, {Duplicate("p2:80")}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    ProxyRuleList list(c.text);
    list.Parse();
    EXPECT_EQ(list.entries(), c.entries);
    EXPECT_EQ(list.errors(), c.errors);
    EXPECT_EQ(list.text(), c.text);
  }
}

TEST(ProxyRuleListParse, KeepsTheTextExactlyAndStartsEmpty) {
  const std::string text("HTTP=\xc3\xa9:80;\0x", 13);
  ProxyRuleList list(text);
  EXPECT_EQ(list.text(), text);
  EXPECT_TRUE(list.entries().empty());
  EXPECT_TRUE(list.errors().empty());
  list.Parse();
  EXPECT_EQ(list.text(), text);
  EXPECT_EQ(list.entries(), (Entries{{"http", "\xc3\xa9:80"}, {"default", std::string("\0x", 2)}}));
}

TEST(ProxyRuleListAddEntry, FoldsOnlyAsciiCapitals) {
  struct {
    const char* key;
    const char* stored;
  } const cases[] = {
      {"AZaz09", "azaz09"},
      {"@[`{", "@[`{"},  // the neighbours of A-Z and a-z
      {"\xc3\x84X\xc0\xda", "\xc3\x84x\xc0\xda"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ProxyRuleList list("");
    list.AddEntry(c.key, "s:1");
    EXPECT_EQ(list.entries(), (Entries{{c.stored, "s:1"}}));
  }
}

TEST(ProxyRuleListFind, ComparesTheKeyExactly) {
  ProxyRuleList list("HTTP=p1:80 p0:3128");
  list.Parse();
  ASSERT_NE(list.Find("http"), nullptr);
  EXPECT_EQ(*list.Find("http"), "p1:80");
  EXPECT_EQ(list.Find("HTTP"), nullptr);
  EXPECT_EQ(list.Find("htt"), nullptr);
  EXPECT_EQ(list.Find(""), nullptr);
  EXPECT_EQ(list.DefaultServer(), "p0:3128");

  ProxyRuleList no_default("http=p1:80");
  no_default.Parse();
  EXPECT_EQ(no_default.DefaultServer(), "");
}

TEST(ProxyRuleListErrorsText, PrefixesEachMessageWithALineFeed) {
  ProxyRuleList clean("p1:80");
  clean.Parse();
  EXPECT_EQ(clean.ErrorsText(), "");

  ProxyRuleList one("p1:80 p2:80");
  one.Parse();
  EXPECT_EQ(one.ErrorsText(), "\nDuplicate entry in rule list p2:80. \n");

  ProxyRuleList two("p1:80 p2:80 p3:80");
  two.Parse();
  EXPECT_EQ(two.ErrorsText(),
            "\nDuplicate entry in rule list p2:80. \n\nDuplicate entry in rule list p3:80. \n");
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver
