#include "commands/labels/impact.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "core/output/text_out.h"

namespace tolv {
namespace {

TEST(ImpactTest, CountsAreUnsignedIntegersElseZero) {
    const Json counts = Json::parse(R"({"int": 7, "zero": 0, "big": 18446744073709551615, "neg": -1,
        "fraction": 2.5, "float_whole": 3.0, "exponent": 1e2, "text": "4", "null": null, "too_big": 18446744073709551616})");
    const std::vector<std::pair<const char*, std::uint64_t>> cases = {
        {"int", 7},      {"zero", 0},     {"big", 18446744073709551615ull},
        {"neg", 0},      {"fraction", 0}, {"float_whole", 0},
        {"exponent", 0}, {"text", 0},     {"null", 0},
        {"missing", 0},  {"too_big", 0},
    };
    for (const auto& [key, expected] : cases) {
        EXPECT_EQ(impact_count(counts, key), expected) << key;
    }
    EXPECT_EQ(impact_count(Json::array({1}), "0"), 0u);
}

std::string entity_impact(const Json& reply) {
    std::ostringstream stream;
    TextOut out(stream, false, 0);
    print_entity_impact(out, reply);
    return stream.str();
}

TEST(ImpactTest, EntityImpactBlock) {
    EXPECT_EQ(entity_impact(Json::parse(R"({"counts": {"mentions": 12, "outgoing_relations": 3,
        "incoming_relations": 1, "labels": 2, "communities": 4}})")),
              "  memories preserved: yes\n"
              "  memory mentions: 12\n"
              "  custom relations: 3 outgoing, 1 incoming\n"
              "  labels: 2\n"
              "  communities: 4\n");
    EXPECT_EQ(entity_impact(Json::object()),
              "  memories preserved: yes\n"
              "  memory mentions: 0\n"
              "  custom relations: 0 outgoing, 0 incoming\n"
              "  labels: 0\n"
              "  communities: 0\n");
}

}  // namespace
}  // namespace tolv
