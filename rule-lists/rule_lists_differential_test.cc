// The hand-written scan must split rule lists exactly as std::regex("[\\s;]+") does, since that
// is the behaviour callers already depend on; these tests compare the two over many inputs.

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "rule-lists/proxy_rule_list.h"
#include "rule-lists/rule_list_reference.h"
#include "rule-lists/separator_scan.h"
#include "rule-lists/server_choice.h"

namespace norvo::qvlibrary::nodeproxyresolver {
namespace {

using reference::ChooseWithRegexTokens;
using reference::JoinedErrors;
using reference::ParseWithRegexTokens;
using reference::RegexRuleTokens;
using reference::ScannedRuleTokens;

std::string Escaped(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
      out += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    }
  }
  return out;
}

TEST(RuleListDifferential, SeparatorBytesAreTheRegexClass) {
  const std::regex separator("[\\s;]");
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const char c = static_cast<char>(byte);
    EXPECT_EQ(IsRuleSeparator(c), std::regex_match(std::string(1, c), separator));
  }
}

// Rule-list-shaped noise: short texts dense in separators, '=' and a few colliding keys, so
// that leading runs, empty keys, empty servers and duplicates all occur often.
class RuleTextGenerator {
 public:
  explicit RuleTextGenerator(std::uint32_t seed) : rng_(seed) {}

  std::string Next(std::uint32_t max_pieces) {
    std::string text;
    const std::uint32_t pieces = rng_() % max_pieces;
    for (std::uint32_t i = 0; i < pieces; ++i) text += Piece();
    return text;
  }

 private:
  // Plain modulo of the raw engine output: unlike std::uniform_int_distribution it gives the
  // same texts with every standard library.
  char Pick(std::string_view from) { return from[rng_() % from.size()]; }

  std::string Piece() {
    static constexpr std::string_view kWords[] = {"default", "DEFAULT", "http", "HTTP", "p1:80"};
    const std::uint32_t bucket = rng_() % 100;
    if (bucket < 30) return std::string(1, Pick(" \t\n\v\f\r;"));
    if (bucket < 42) return "=";
    if (bucket < 70) return std::string(1, Pick("abAB"));
    if (bucket < 78) return std::string(kWords[rng_() % std::size(kWords)]);
    if (bucket < 88) return std::string(1, Pick("\x80\x85\xa0\xc3\xff"));
    if (bucket < 93) return std::string(1, '\0');
    return std::string(1, Pick(":.0189-_/"));
  }

  std::mt19937 rng_;
};

std::map<std::string, std::string> EntriesOf(const ProxyRuleList& list) {
  std::map<std::string, std::string> entries;
  list.ForEachEntry(
      [&entries](std::string_view key, std::string_view server) { entries.emplace(key, server); });
  return entries;
}

TEST(RuleListDifferential, ScanAndParseMatchTheRegexOverGeneratedTexts) {
  RuleTextGenerator generator(0x5eed1234u);
  int with_leading_empty = 0;
  int with_errors = 0;
  int with_entries = 0;
  int past_flat_table = 0;
  for (int i = 0; i < 20000; ++i) {
    // One text in ten is long enough to hold more entries than the flat table.
    const std::string text = generator.Next(i % 10 == 0 ? 1500 : 24);
    SCOPED_TRACE("text \"" + Escaped(text) + "\"");

    const auto tokens = RegexRuleTokens(text);
    ASSERT_EQ(ScannedRuleTokens(text), tokens);

    std::string parsed_text = text;
    const ProxyRuleList list(parsed_text.data(), parsed_text.size());
    const auto expected = ParseWithRegexTokens(text);
    ASSERT_EQ(EntriesOf(list), expected.entries);
    ASSERT_EQ(list.ErrorsText(), JoinedErrors(expected.errors));

    for (const char* url : {"http://h/", "HTTP://h/", "a:", "default", ""}) {
      SCOPED_TRACE(url);
      const ServerChoice choice = ChooseServer(text, url);
      ASSERT_EQ(std::make_pair(choice.server, choice.errors), ChooseWithRegexTokens(text, url));
    }

    with_leading_empty += !text.empty() && tokens.front().empty();
    with_errors += !expected.errors.empty();
    with_entries += !expected.entries.empty();
    past_flat_table += expected.entries.size() > 16;
  }
  // Guards the generator itself: a comparison that never meets these shapes proves little.
  EXPECT_GT(with_leading_empty, 1000);
  EXPECT_GT(with_errors, 1000);
  EXPECT_GT(with_entries, 5000);
  EXPECT_GT(past_flat_table, 500);
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver
