// The unit types a memory can have: the one list values are checked against.
#include "commands/memories/memory_render.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace tolv {
namespace {

// Matching is exact: another case, a blank on either side, a plural or an empty text is refused.
// Both functions are run over kUnitTypes, so they must agree on its values.
TEST(UnitTypesTest, OnlyTheExactNamesAreUnitTypes) {
    for (const auto type : kUnitTypes) {
        EXPECT_TRUE(is_unit_type(type)) << type;
        EXPECT_NO_THROW(require_unit_type(type));
    }
    for (const char* other : {"Fact", " fact", "fact ", "", "facts", "note"}) {
        EXPECT_FALSE(is_unit_type(other)) << other;
    }
}

TEST(UnitTypesTest, RefusalNamesTheValueAndEveryTypeInOrder) {
    // Pins the order as well, since the refusal below repeats this text.
    EXPECT_EQ(unit_types_joined(), "fact, preference, decision, plan, procedure, learning, context, event");
    try {
        require_unit_type("Fact");
        // Reached if nothing was thrown; without it the test would pass silently.
        FAIL() << "accepted";
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(),
                  "invalid unit type: Fact. Expected one of: fact, preference, decision, plan, procedure, learning, "
                  "context, event");
    }
}

}  // namespace
}  // namespace tolv
