#include "platform/Base64.h"

#include <string>

#include <gtest/gtest.h>

namespace calmora::platform {
namespace {

TEST(Base64, EncodesAndDecodesTheStandardVectors)
{
    // RFC 4648 section 10 test vectors cover every padding length.
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64Encode(plain), encoded) << plain;
        EXPECT_EQ(base64Decode(encoded), plain) << encoded;
    }
}

TEST(Base64, RoundTripsEveryByteValueAndUsesBothHighCharacters)
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    const std::string encoded = base64Encode(bytes);
    EXPECT_NE(encoded.find('+'), std::string::npos);
    EXPECT_NE(encoded.find('/'), std::string::npos);
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    EXPECT_EQ(base64Decode(encoded), bytes);
}

TEST(Base64, RefusesMalformedText)
{
    const char* bad[] = {
        "Zm9v\nYmFy", // line break
        "Zm9v YmFy",  // space
        "Zm9",        // length not a multiple of four
        "Zg",         // unpadded
        "Z===",       // too much padding
        "Zg==Zm9v",   // padding before the end
        "Zm=v",       // padding inside a group
        "Zm9-",       // URL-safe alphabet is not the standard one
        "Zm9_",
    };
    for (const char* text : bad)
        EXPECT_EQ(base64Decode(text), std::nullopt) << text;
}

} // namespace
} // namespace calmora::platform
