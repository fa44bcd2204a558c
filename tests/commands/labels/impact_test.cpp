/*
 * Checks that impact_count returns a member's value only if it is an unsigned integer that fits in
 * 64 bits, and zero for everything else.
 */
#include "commands/labels/impact.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tolv {
namespace {

TEST(ImpactTest, CountsAreUnsignedIntegersElseZero) {
    const Json counts = Json::parse(R"({"int": 7, "zero": 0, "big": 18446744073709551615, "neg": -1,
        "fraction": 2.5, "float_whole": 3.0, "exponent": 1e2, "text": "4", "null": null, "too_big": 18446744073709551616})");
    // The largest u64 passes unchanged. One more no longer fits, so nlohmann parses it as a
    // floating-point number, and it counts as zero just like 3.0.
    const std::vector<std::pair<const char*, std::uint64_t>> cases = {
        {"int", 7},      {"zero", 0},     {"big", 18446744073709551615ull},
        {"neg", 0},      {"fraction", 0}, {"float_whole", 0},
        {"exponent", 0}, {"text", 0},     {"null", 0},
        {"missing", 0},  {"too_big", 0},
    };
    for (const auto& [key, expected] : cases) {
        EXPECT_EQ(impact_count(counts, key), expected) << key;
    }
    // An array isn't indexed by a numeric key.
    EXPECT_EQ(impact_count(Json::array({1}), "0"), 0u);
}

}  // namespace
}  // namespace tolv
