#include "rule-lists/separator_scan.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rule-lists/rule_list_reference.h"

namespace norvo::qvlibrary::nodeproxyresolver {
namespace {

using reference::ScannedRuleTokens;
using Tokens = std::vector<std::string>;

struct ScanCase {
  const char* label;
  std::string text;
  Tokens tokens;
};

TEST(ForEachRuleToken, YieldsTheTokensOfEachShape) {
  const ScanCase cases[] = {
      {"empty text still yields one empty token", "", {""}},
      {"one separator yields one empty token", ";", {""}},
      {"all kinds of separators alone", " \t\n\v\f\r;", {""}},
      {"single token", "p1:80", {"p1:80"}},
      {"leading run gives an empty first token", ";; a", {"", "a"}},
      {"trailing run adds nothing", "a; \r\n", {"a"}},
      {"leading and trailing runs", ";a;", {"", "a"}},
      {"a mixed run is one separator", "a; \t;b", {"a", "b"}},
      {"every separator byte splits",
       "a b\tc\nd\ve\ff\rg;h",
       {"a", "b", "c", "d", "e", "f", "g", "h"}},
      {"bytes >= 0x80 belong to tokens",
       "a\x80\x85\xa0\xff;\xc3\xa9",
       {"a\x80\x85\xa0\xff", "\xc3\xa9"}},
      {"NUL belongs to tokens",
       std::string("a\0b;\0", 5),
       {std::string("a\0b", 3), std::string(1, '\0')}},
      {"'=' ',' and ':' belong to tokens", "http=p1:80,p2=x", {"http=p1:80,p2=x"}},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ScannedRuleTokens(c.text), c.tokens);
  }
}

// Texts are classified 64 bytes at a time: a separator or '=' in any place of a whole chunk, and
// in the bytes after the last one, must count exactly there.
TEST(ForEachRuleToken, FindsEveryStopAcrossBlocks) {
  for (std::size_t at = 0; at < 150; ++at) {
    for (const char stop : {' ', '\t', '\n', '\v', '\f', '\r', ';', '='}) {
      SCOPED_TRACE(testing::Message() << "byte " << int{stop} << " at " << at);
      // Neighbours of the separator bytes must not stop the token.
      std::string text(150, '\x08');
      for (std::size_t i = 0; i < text.size(); i += 3) text[i] = "\x0e\x1f!:<>\x88"[i % 7];
      text[at] = stop;
      const std::string head = text.substr(0, at);
      const std::string tail = text.substr(at + 1);
      // A separator at the very end is a trailing run, which adds no token.
      const Tokens expected = stop == '='    ? Tokens{text}
                              : tail.empty() ? Tokens{head}
                                             : Tokens{head, tail};
      EXPECT_EQ(ScannedRuleTokens(text), expected);
    }
  }
}

TEST(ForEachRuleToken, TokensViewIntoTheText) {
  const std::string text = ";http=p1:80 p0:3128";
  const char* const begin = text.data();
  std::vector<const char*> starts;
  ForEachRuleToken(text, [&](std::string_view token, std::size_t) {
    EXPECT_GE(token.data(), begin);
    EXPECT_LE(token.data() + token.size(), begin + text.size());
    starts.push_back(token.data());
  });
  EXPECT_EQ(starts, (std::vector<const char*>{begin, begin + 1, begin + 12}));
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver
