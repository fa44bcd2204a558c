#include "core/json/json_box.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <utility>

namespace tolv {
namespace {

// A box moved from (a move makes nothing, so that it holds when memory has run out) reads as null and
// takes a value again; copies and assignments carry null as they carry any value.
TEST(JsonBoxTest, AMovedFromBoxIsNullAndTakesAValueAgain) {
    JsonBox box(Json{{"a", 1}});
    JsonBox moved(std::move(box));
    EXPECT_EQ(moved.get(), (Json{{"a", 1}}));
    EXPECT_TRUE(std::as_const(box).get().is_null());
    EXPECT_TRUE(box.get().is_null());
    box.get()["b"] = 2;
    EXPECT_EQ(std::as_const(box).get(), (Json{{"b", 2}}));

    const JsonBox empty;
    EXPECT_TRUE(empty.get().is_null());
    JsonBox copied(empty);
    EXPECT_TRUE(std::as_const(copied).get().is_null());
    copied = moved;
    EXPECT_EQ(copied.get(), (Json{{"a", 1}}));
    copied = empty;
    EXPECT_TRUE(std::as_const(copied).get().is_null());
    EXPECT_EQ(moved.get(), (Json{{"a", 1}})) << "the source of a copy keeps its value";
}

}  // namespace
}  // namespace tolv
