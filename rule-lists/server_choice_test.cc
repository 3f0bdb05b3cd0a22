#include "rule-lists/server_choice.h"

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

namespace norvo::qvlibrary::nodeproxyresolver {
namespace {

TEST(SchemeOf, TakesTheBytesBeforeTheFirstColon) {
  struct {
    const char* url;
    const char* scheme;
  } const cases[] = {
      {"http://h/", "http"},
      {"HTTP://h/", "HTTP"},
      {"a:b:c", "a"},
      {" ws :x", " ws "},
      {"h", "h"},
      {"", ""},
      {":x", ""},
      {"\xc3\xa9:x", "\xc3\xa9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(SchemeOf(c.url), c.scheme);
  }
}

TEST(ChooseServer, PicksSchemeThenDefaultThenUrl) {
  struct {
    const char* rules;
    const char* url;
    const char* server;
    const char* errors;
  } const cases[] = {
      {"http=p1:80;https=p2:443", "https://h/x", "p2:443", ""},
      {"p1:8080", "ftp://h/", "p1:8080", ""},
      {"http=p1:80;p0:3128", "https://h/", "p0:3128", ""},
      {"http=p1:80;p0:3128", "http://h/", "p1:80", ""},
      {"http=p1:80", "https://h/", "https://h/", ""},
      {"http=p1:80", "HTTP://h/", "HTTP://h/", ""},
      {"HTTP=p1:80;p0:3128", "HTTP://h/", "p0:3128", ""},
      {"", "http://h/", "", "Proxy server as defined in Internet Options is empty."},
      {"", "", "", "Proxy server as defined in Internet Options is empty."},
      {";", "http://h/", "http://h/", ""},
      {"p1:80 p2:80", "http://h/", "p1:80", "\nDuplicate entry in rule list p2:80. \n"},
      {"http=p1:80 http=p2:80", "ftp://h/", "ftp://h/", "\nDuplicate entry in rule list p2:80. \n"},
      {"http=p1:80", "", "", ""},
      {"default=p1:80", "", "p1:80", ""},
      {"h=p1:80", "h", "p1:80", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("rules '") + c.rules + "' url '" + c.url + "'");
    const ServerChoice choice = ChooseServer(c.rules, c.url);
    EXPECT_EQ(choice.server, c.server);
    EXPECT_EQ(choice.errors, c.errors);
  }
}

// Rules longer than the inline buffer are copied to the heap; the answers must not change.
TEST(ChooseServer, AnswersAlikeForRulesOfAnyLength) {
  for (const std::size_t padding : {0, 400, 511, 512, 513, 5000}) {
    SCOPED_TRACE(padding);
    const std::string separators(padding, ';');
    const std::string rules = separators + "HTTP=p1:80 Http=p2:80 " + separators + "p0:1";
    const ServerChoice choice = ChooseServer(rules, "http://h/");
    EXPECT_EQ(choice.server, "p1:80");
    EXPECT_EQ(choice.errors, "\nDuplicate entry in rule list p2:80. \n");
    EXPECT_EQ(ChooseServer(rules, "ftp://h/").server, "p0:1");
  }
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver
