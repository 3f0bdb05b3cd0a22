#include "certificates/utf16_text.h"

#include <string>

#include <gtest/gtest.h>

namespace norvo::qvlibrary::nodeproxyresolver {
namespace {

TEST(Utf8ToUtf16, DecodesValidTextAndReplacesBadBytes) {
  struct {
    const char* label;
    std::string utf8;
    std::u16string utf16;
  } const cases[] = {
      {"ASCII", "ROOT", u"ROOT"},
      {"empty", "", u""},
      {"two and three bytes", "\xc3\xa9\xe2\x82\xac", u"\u00e9\u20ac"},
      {"four bytes make a pair", "\xf0\x9f\x94\x92", u"\U0001F512"},
      {"ends at the first NUL", std::string("CA\0MY", 5), u"CA"},
      {"lone continuation byte",
       "a\x80"
       "b",
       u"a\uFFFDb"},
      {"truncated sequence", "a\xe2\x82", u"a\uFFFD\uFFFD"},
      {"overlong form", "\xc0\xaf", u"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
  }
}

TEST(Utf16ToUtf8, EncodesPairsAndReplacesLoneSurrogates) {
  EXPECT_EQ(Utf16ToUtf8(u"CurrentUser"), "CurrentUser");
  EXPECT_EQ(Utf16ToUtf8(u"\u00e9\u20ac\U0001F512"), "\xc3\xa9\xe2\x82\xac\xf0\x9f\x94\x92");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', char16_t{0xD800}, u'b'}),
            "a\xef\xbf\xbd"
            "b");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t{0xDC00}}), "\xef\xbf\xbd");
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver
