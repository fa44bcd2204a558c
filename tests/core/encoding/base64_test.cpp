// Base64 in the standard alphabet with padding: the encoder, and the strict decoder that takes only
// the one canonical form of each byte string.
#include "core/encoding/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace tolv {
namespace {

TEST(Base64Test, EncodesTheStandardVectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},           {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xfb\xff\x00", 3), "+/8A"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(encode_base64(bytes), text);
        EXPECT_EQ(decode_base64_strict(text), bytes) << text;
    }
}

TEST(Base64Test, TheStrictDecoderRefusesEveryOtherForm) {
    for (const char* text : {"Zg", "Zg=", "Zg===", "Z===", "Zh==", "Zm9=", "Zm 9v", "Zm9v\n", "Zg==Zg==", "Zm-v",
                             "Zm_v", "=Zm9"}) {
        EXPECT_EQ(decode_base64_strict(text), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace tolv
