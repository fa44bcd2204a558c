// Full Unicode upper-casing: simple mappings, the mappings to several characters, and bytes that are
// not UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/output/unicode_text.h"

namespace tolv {
namespace {

TEST(UnicodeCaseTest, UpperCasesFully) {
    struct Case {
        std::string text;
        std::string upper;
    };
    const std::vector<Case> cases = {
        {"assistant", "ASSISTANT"},
        {"Tool_Call-2", "TOOL_CALL-2"},
        {"stra\u00dfe", "STRASSE"},
        {"\ufb01le", "FILE"},
        {"\u00e9t\u00e9", "\u00c9T\u00c9"},
        {"\u03b1\u03b2\u03b3", "\u0391\u0392\u0393"},
        {"\u1f80", "\u1f08\u0399"},
        {"\u1fa9", "\u1f69\u0399"},
        {"\u0149", "\u02bcN"},
        {"a\xff" "b", "A\xff" "B"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_upper_full(c.text), c.upper) << c.text;
    }
}

}  // namespace
}  // namespace tolv
