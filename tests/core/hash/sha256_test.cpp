// SHA-256 against the published test vectors, across the one- and two-block padding boundaries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hash/sha256.h"

namespace tolv {
namespace {

std::string hex(const Sha256Digest& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const auto byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
    }
    return text;
}

TEST(Sha256Test, KnownDigests) {
    struct Case {
        std::string input;
        std::string digest;
    };
    const std::vector<Case> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
         "nopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(sha256(c.input)), c.digest) << c.input.size() << " bytes";
        EXPECT_EQ(sha256_hex(c.input), c.digest) << c.input.size() << " bytes";
        // Cut in two anywhere, or given with empty parts, the same digest.
        const std::string_view input = c.input;
        EXPECT_EQ(sha256_hex_of_parts({input.substr(0, input.size() / 3), "", input.substr(input.size() / 3)}),
                  c.digest)
            << c.input.size() << " bytes";
    }
    EXPECT_EQ(sha256_hex_of_parts({}), cases.front().digest);
}

TEST(DestinationIdentityTest, DigestOfTheUrlAZeroByteAndTheKey) {
    EXPECT_EQ(compute_destination_identity("https://api.example.com", "sk-1"),
              "194462f030199bd2f8e0baab3a1cdd2a32cb8034df19a4faf6fe65435cfe2895");
    // No key: the URL and the zero byte alone.
    EXPECT_EQ(compute_destination_identity("https://api.example.com", ""),
              "b16c01f231bf285ff41e5ac2952d07a0cbc43e0a519014d9260f6c8a10a920e0");
    // Nothing is normalised: the same server written another way is another destination.
    EXPECT_NE(compute_destination_identity("http://127.0.0.1:8080", "k"),
              compute_destination_identity("http://localhost:8080", "k"));
    // The zero byte keeps the two parts apart.
    EXPECT_NE(compute_destination_identity("https://a.example/x", "y"),
              compute_destination_identity("https://a.example/", "xy"));
}

}  // namespace
}  // namespace tolv
