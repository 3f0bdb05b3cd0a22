#include "platform/linux/trust_store_certificates.h"

#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {
namespace {

// The layout written independently: one Base64 text cut into lines of 64.
std::string ExpectedPem(const std::vector<std::uint8_t>& bytes) {
  std::string base64(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), bytes.data(),
                  static_cast<int>(bytes.size()));
  base64.resize(std::strlen(base64.c_str()));
  std::string pem = "-----BEGIN CERTIFICATE-----\r\n";
  for (std::size_t at = 0; at < base64.size(); at += 64) {
    pem += base64.substr(at, 64) + "\r\n";
  }
  return pem + "-----END CERTIFICATE-----\r\n";
}

TEST(TrustStoreEncoder, MeasuresThenWritesPemWithCrLfLinesOf64) {
  TrustStoreCertificates stores;
  for (const std::size_t size : {0u, 1u, 2u, 3u, 47u, 48u, 49u, 95u, 96u, 97u, 1500u}) {
    SCOPED_TRACE(size);
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
      bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    const ByteView view{bytes.data(), bytes.size()};
    std::uint32_t length = 0;
    ASSERT_TRUE(stores.BinaryToBase64Header(view, nullptr, &length));
    const std::string expected = ExpectedPem(bytes);
    ASSERT_EQ(length, expected.size() + 1) << "the size to allocate counts the terminator";

    // One byte short is refused and leaves the buffer alone.
    std::string short_buffer(length - 1, 'x');
    std::uint32_t short_length = length - 1;
    EXPECT_FALSE(stores.BinaryToBase64Header(view, short_buffer.data(), &short_length));
    EXPECT_EQ(short_buffer, std::string(length - 1, 'x'));

    std::string buffer(length + 8, 'x');
    ASSERT_TRUE(stores.BinaryToBase64Header(view, buffer.data(), &length));
    EXPECT_EQ(length, expected.size());
    EXPECT_EQ(std::string(buffer.c_str()), expected);
    EXPECT_EQ(buffer.substr(expected.size() + 1), std::string(8, 'x')) << "wrote past the end";
  }
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
