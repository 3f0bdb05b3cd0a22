#include "platform/portable/base64_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norvo::qvlibrary::nodeproxyresolver::platform::portable {
namespace {

std::string Encode(const std::string& bytes) {
  Base64Lines encoder;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto size = static_cast<uint32_t>(bytes.size());
  uint32_t length = 0;
  EXPECT_TRUE(encoder.CryptBinaryToString(data, size, kCryptStringBase64, nullptr, &length));
  std::string text(length, '#');
  uint32_t written = length;
  EXPECT_TRUE(encoder.CryptBinaryToString(data, size, kCryptStringBase64, text.data(), &written));
  EXPECT_EQ(written + 1, length) << "the measured length counts the terminator";
  EXPECT_EQ(text.back(), '\0');
  text.resize(written);
  return text;
}

TEST(Base64Lines, EncodesRfc4648VectorsAsCrLfEndedLines) {
  const std::pair<std::string, std::string> rows[] = {
      {"", ""},
      {"f", "Zg==\r\n"},
      {"fo", "Zm8=\r\n"},
      {"foo", "Zm9v\r\n"},
      {"foobar", "Zm9vYmFy\r\n"},
      {std::string("\xff\xfe\x00", 3), "//4A\r\n"},
  };
  for (const auto& [bytes, expected] : rows) {
    EXPECT_EQ(Encode(bytes), expected) << bytes;
  }
}

TEST(Base64Lines, BreaksLinesAfterSixtyFourCharacters) {
  // 48 bytes fill one line exactly; one more starts a second.
  EXPECT_EQ(Encode(std::string(48, '\0')), std::string(64, 'A') + "\r\n");
  EXPECT_EQ(Encode(std::string(49, '\0')), std::string(64, 'A') + "\r\nAA==\r\n");
  const std::string line = std::string(64, 'A') + "\r\n";
  EXPECT_EQ(Encode(std::string(96, '\0')), line + line) << "no empty line after a full one";
  EXPECT_EQ(Encode(std::string(100, '\0')), line + line + "AAAAAA==\r\n");
}

TEST(Base64Lines, RefusesOtherFlagsAndTooSmallBuffers) {
  Base64Lines encoder;
  const uint8_t byte = 0;
  uint32_t length = 0;
  EXPECT_FALSE(encoder.CryptBinaryToString(&byte, 1, 0, nullptr, &length));
  char text[6];
  length = sizeof text - 1;  // "AA==\r\n" needs 7 with its terminator.
  EXPECT_FALSE(encoder.CryptBinaryToString(&byte, 1, kCryptStringBase64, text, &length));
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::portable
