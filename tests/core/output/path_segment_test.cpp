/*
 * Pins how text becomes one URL path segment: ASCII letters, digits and -._~ stay as they are,
 * while the other bytes tried turn into % and two upper-case hex digits.
 */
#include "core/output/path_segment.h"

#include <gtest/gtest.h>

namespace tolv {
namespace {

TEST(EncodePathSegment, KeepsOnlyUnreservedBytes) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // A lone "." or ".." is encoded too, because URL resolution would otherwise drop it or climb a
    // level.
    const Case cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"mem_01HX", "mem_01HX"},
        {"a/b", "a%2Fb"},
        {"a b", "a%20b"},
        {"\xC3\xA9", "%C3%A9"},
        {"%", "%25"},
        {"?#&=+", "%3F%23%26%3D%2B"},
        {"\\", "%5C"},
        {std::string("\0", 1), "%00"},
        {".", "%2E"},
        {"..", "%2E%2E"},
        {"...", "..."},
        {"./", ".%2F"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode_path_segment(c.text), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace tolv
