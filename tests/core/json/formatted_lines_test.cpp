/*
 * Checks helpers that turn JSON objects, string lists and bytes into short display text, comparing
 * whole results so that order and empty entries count.
 */
#include "core/json/formatted_lines.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolv {
namespace {

std::vector<Json> formatted_line_elements(const char* json_array) {
    return Json::parse(json_array).get<std::vector<Json>>();
}

using Texts = std::vector<std::string>;

TEST(CollectFailedSourceLabels, KeepsKeyOrderAndUntrimmedReasons) {
    const Json coverage = Json::parse(R"({
        "web": {"status": "failed", "reason": "  "},
        "files": {"status": "ok", "reason": "x"},
        "mail": {"status": "failed", "reason": " timed out "},
        "chat": "failed",
        "docs": {"status": "failed", "reason": 5}
    })");
    // Labels follow the order of the text, not the alphabet. The bare string "chat" is no object
    // and gives none; a blank or non-string reason leaves just the key.
    EXPECT_EQ(collect_failed_source_labels(coverage), (Texts{"web", "mail ( timed out )", "docs"}));
    EXPECT_TRUE(collect_failed_source_labels(Json::parse("[]")).empty());
}

TEST(FormatTypeCounts, DefaultsAndMaximum) {
    const auto items = formatted_line_elements(R"([{"type": "Person", "count": 3}, {}, {"type": "Place", "count": 1.0}])");
    // A missing type leaves an empty name before the blank, and 1.0 parses as a float, which
    // counts as 0.
    EXPECT_EQ(format_type_counts(items, 8), (Texts{"Person (3)", " (0)", "Place (0)"}));
    EXPECT_EQ(format_type_counts(items, 1), (Texts{"Person (3)"}));
}

TEST(JoinEachWithBlank, JoinsEveryInnerList) {
    const std::vector<std::vector<std::string_view>> commands = {{"claude", "plugin", "add"}, {}, {"one"}};
    // An empty inner list still yields an entry, so results match the input by index.
    EXPECT_EQ(join_each_with_blank(commands), (Texts{"claude plugin add", "", "one"}));
}

TEST(CollectSpaceDisplayNames, ShowsNamesOrVisibleIds) {
    const std::map<std::string, std::string> names = {{" padded", "Padded Space"}, {"sp_1", "Team"}};
    const std::vector<std::string> ids = {"sp_1", "sp_2", "", " lead", "tab\t", " padded", "say \"x\""};
    // Only unnamed ids that are empty or have white space at an end are quoted; inner quotes alone
    // change nothing.
    EXPECT_EQ(collect_space_display_names(ids, &names),
              (Texts{"Team", "sp_2", "\"\"", "\" lead\"", "\"tab\\t\"", "Padded Space", "say \"x\""}));
    EXPECT_EQ(collect_space_display_names(ids, nullptr)[0], "sp_1");
}

TEST(PushHexBytes, AppendsLowerCaseHexOfTheFirstBytes) {
    std::string text = "id-";
    const std::vector<std::uint8_t> bytes = {0x00, 0xAB, 0x7F, 0xFF};
    push_hex_bytes(text, bytes, 3);
    EXPECT_EQ(text, "id-00ab7f");
    // A count past the four bytes stops at the last one.
    push_hex_bytes(text, bytes, 10);
    EXPECT_EQ(text, "id-00ab7f00ab7fff");
}

}  // namespace

}  // namespace tolv
