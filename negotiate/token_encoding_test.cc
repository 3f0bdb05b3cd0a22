#include "negotiate/token_encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace norvo::qvlibrary::nodeproxyresolver {
namespace {

// An encoder that answers with fixed texts and lengths, to show what the caller trusts.
class ScriptedEncoder final : public platform::BinaryToString {
 public:
  bool measure_ok = true;
  uint32_t measured = 0;
  bool encode_ok = true;
  std::string text;  // Written into the buffer, cut to the room it has.
  uint32_t reported = 0;

  bool CryptBinaryToString(const uint8_t*, uint32_t, uint32_t flags, char* buffer,
                           uint32_t* length) override {
    EXPECT_EQ(flags, platform::kCryptStringBase64);
    if (buffer == nullptr) {
      *length = measured;
      return measure_ok;
    }
    std::memcpy(buffer, text.data(), std::min<size_t>(text.size(), *length));
    *length = reported;
    return encode_ok;
  }
};

TEST(EncodeTokenAsBase64, JoinsLinesAndStopsAtTheFirstTerminatorWithinTheReportedLength) {
  struct Row {
    const char* label;
    uint32_t measured;
    std::string text;
    uint32_t reported;
    std::string expected;
  };
  const Row rows[] = {
      {"CR LF and lone LF or CR dropped", 12, std::string("AB\r\nC\nD\rE=\r\n\0", 12), 11,
       "ABCDE="},
      {"text after a NUL ignored", 8, std::string("ABCD\0EF\0", 8), 7, "ABCD"},
      {"no NUL: only what was reported", 8, "ABCDEFGH", 5, "ABCDE"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ScriptedEncoder encoder;
    encoder.measured = row.measured;
    encoder.text = row.text;
    encoder.reported = row.reported;
    EXPECT_EQ(EncodeTokenAsBase64(encoder, {1, 2, 3}), row.expected);
  }
}

TEST(EncodeTokenAsBase64, UntrustworthyEncoderAnswersGiveNothing) {
  struct Row {
    const char* label;
    bool measure_ok;
    uint32_t measured;
    bool encode_ok;
    uint32_t reported;
  };
  constexpr bool kSucceeds = true, kFails = false;
  const Row rows[] = {
      {"measuring fails", kFails, /*measured=*/8, kSucceeds, /*reported=*/4},
      {"measured length zero", kSucceeds, /*measured=*/0, kSucceeds, /*reported=*/0},
      {"encoding fails", kSucceeds, /*measured=*/8, kFails, /*reported=*/4},
      {"reports more than the room", kSucceeds, /*measured=*/8, kSucceeds, /*reported=*/9},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ScriptedEncoder encoder;
    encoder.measure_ok = row.measure_ok;
    encoder.measured = row.measured;
    encoder.encode_ok = row.encode_ok;
    encoder.text = "ABCDEFGH";
    encoder.reported = row.reported;
    EXPECT_EQ(EncodeTokenAsBase64(encoder, {1, 2, 3}), std::nullopt);
  }
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver
