// The minimum-importance value that `memories search` and `memories list` send: the shortest
// decimal that reads back as the same float, never an exponent, nothing for 0 and below.
#include "commands/memories/request_parts.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolv {
namespace {

TEST(SearchFiltersTest, ImportanceMinIsTheShortestPlainDecimal) {
    const std::vector<std::pair<std::optional<double>, std::optional<std::string>>> cases = {
        {std::nullopt, std::nullopt},
        {0.0, std::nullopt},
        {-0.0, std::nullopt},
        {-0.5, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {1.0, "1"},
        {0.5, "0.5"},
        {0.1, "0.1"},
        {0.25, "0.25"},
        {1e-7, "0.0000001"},
        {1e21, "1000000000000000000000"},
        {123456.789, "123456.789"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(importance_min_value(value), expected) << (value ? std::to_string(*value) : "none");
    }
}

}  // namespace
}  // namespace tolv
