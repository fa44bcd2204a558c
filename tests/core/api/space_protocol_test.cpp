/*
 * Checks the percent-encoded forms of space ids and space references, and that an id holding a NUL
 * is refused when it is made.
 */
#include "core/api/space_protocol.h"

#include <gtest/gtest.h>

namespace tolv {
namespace {

TEST(SpaceProtocolTest, HeaderFormEncodesEveryByteButLettersAndDigits) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Team A", "percent-v1:Team%20A"},
        {"", "percent-v1:"},
        {"a-b_c.d~\u00E9", "percent-v1:a%2Db%5Fc%2Ed%7E%C3%A9"},
        {"Team A/x", "percent-v1:Team%20A%2Fx"},
        {"%\r\n", "percent-v1:%25%0D%0A"},
    };
    for (const auto& [id, header] : cases) {
        EXPECT_EQ(encode_space_id_percent_v1(space_id_new(id)), header);
    }
}

TEST(SpaceProtocolTest, ReferenceIsPercentEncodedCompactJsonWithoutPrefix) {
    EXPECT_EQ(encode_space_reference(SpaceReference::of_id(space_id_new("Team A"))),
              "%7B%22kind%22%3A%22id%22%2C%22value%22%3A%22Team%20A%22%7D");
    // The quote is escaped for JSON first, then backslash and quote are percent-encoded, giving
    // %5C%22.
    EXPECT_EQ(encode_space_reference({SpaceReference::Kind::Reference, "a\"b"}),
              "%7B%22kind%22%3A%22reference%22%2C%22value%22%3A%22a%5C%22b%22%7D");
}

TEST(SpaceProtocolTest, NulIsRefusedAnywhere) {
    const std::string long_id(300, 'x');
    // Explicit lengths keep the NULs, at which a plain literal would end.
    for (const std::string& id : {std::string("\0a", 2), std::string("a\0b", 3), std::string("ab\0", 3),
                                  std::string("\0", 1), long_id + std::string("\0", 1) + long_id}) {
        try {
            space_id_new(id);
            ADD_FAILURE() << "accepted a NUL";
        } catch (const Error& error) {
            EXPECT_EQ(error.chain(), "Space ID must not contain NUL characters");
        }
    }
    EXPECT_EQ(space_id_new(" x ").str(), " x ") << "kept as given";
    // One bad id in the middle refuses the whole list.
    EXPECT_THROW(space_ids_new({"a", std::string("b\0", 2), "c"}), SpaceProtocolError);
    EXPECT_EQ(space_ids_new({"a", ""}).size(), 2u);
}

}  // namespace
}  // namespace tolv
