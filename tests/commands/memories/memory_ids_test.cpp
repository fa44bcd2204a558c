/*
 * Checks that dedupe_memory_ids also trims Unicode blanks, respects case and keeps ids in order of
 * first appearance.
 */
#include "commands/memories/memory_ids.h"

#include <gtest/gtest.h>

namespace tolv {
namespace {

TEST(MemoryIdsTest, TrimsDropsBlanksAndKeepsFirstOccurrences) {
    EXPECT_EQ(dedupe_memory_ids({" a", "a", "b ", "  ", "\u00a0c\u3000", "A", "b"}),
              (std::vector<std::string>{"a", "b", "c", "A"}));
    EXPECT_TRUE(dedupe_memory_ids({}).empty());
}

}  // namespace
}  // namespace tolv
