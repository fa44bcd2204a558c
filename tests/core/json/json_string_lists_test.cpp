#include "core/json/json_string_lists.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tolv {
namespace {

using Views = std::vector<std::string_view>;
using Texts = std::vector<std::string>;

std::vector<Json> elements(const char* json_array) {
    return Json::parse(json_array).get<std::vector<Json>>();
}

TEST(StringLists, TakeStringElementsOnly) {
    const auto mixed = elements(R"(["a", 1, " b ", null, "", {"x": 1}, "\u3000"])");
    EXPECT_EQ(collect_json_strings(mixed), (Texts{"a", " b ", "", "\u3000"}));
    EXPECT_EQ(collect_json_str_refs(mixed), (Views{"a", " b ", "", "\u3000"}));
    EXPECT_EQ(collect_str_items(mixed), (Views{"a", " b ", "", "\u3000"}));
    // Unicode white space trims too; blank ones are dropped.
    EXPECT_EQ(collect_trimmed_json_strings(mixed), (Texts{"a", "b"}));
    EXPECT_EQ(collect_trimmed_json_str_refs(mixed), (Views{"a", "b"}));
    EXPECT_EQ(collect_nonblank_json_strings(mixed), (Texts{"a", " b "}));
}

TEST(StringLists, ChainTwoOptionalArrays) {
    EXPECT_EQ(collect_strings_flat(elements(R"(["a", 1])"), elements(R"(["b"])")), (Texts{"a", "b"}));
    EXPECT_EQ(collect_strings_flat({}), Texts{});
}

TEST(StripLabelPrefixes, RemovesOneLeadingLabelPrefix) {
    EXPECT_EQ(strip_label_prefixes(elements(R"(["label_work", "work", "labels_x", "label_", 4])"),
                                   elements(R"(["label_label_y"])")),
              (Views{"work", "work", "labels_x", "", "label_y"}));
}

TEST(CollectJsonValueTexts, WritesNonStringsAsCompactJson) {
    EXPECT_EQ(collect_json_value_texts(elements(R"(["a", 1, 1.5, null, true, {"k": [1, "v"]}])")),
              (Texts{"a", "1", "1.5", "null", "true", R"({"k":[1,"v"]})"}));
}

}  // namespace
}  // namespace tolv
