#include "core/json/shaped_json.h"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "core/json/bounded_json.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

constexpr JsonShape::Member kInnerMembers[] = {{"k"}};
constexpr JsonShape kInner{kInnerMembers};
constexpr std::string_view kWholeTypes[] = {"image"};
constexpr JsonShape::Member kBlockMembers[] = {{"type"}, {"text"}};
constexpr JsonShape kBlock{kBlockMembers, kWholeTypes};
constexpr JsonShape::Member kTopMembers[] = {{"b"}, {"a", &kInner}, {"list", &kBlock}};
constexpr JsonShape kTop{kTopMembers};
constexpr JsonShape::Member kMessageMembers[] = {{"role"}, {"content", &kBlock}};
constexpr JsonShape kMessage{kMessageMembers};
constexpr JsonShape::Member kRecordMembers[] = {{"type"}, {"uuid"}, {"timestamp"}, {"message", &kMessage}};
constexpr JsonShape kRecord{kRecordMembers};

TEST(ShapedJson, KeepsTheNamedMembersInTheirOrder) {
    ShapedJsonReader reader;
    const std::string text =
        R"({"z":1,"a":{"k":[1,{"deep":true}],"drop":"x"},"b":"kept","list":[{"type":"text","text":"t","big":"xx"},)"
        R"({"type":"image","data":"AAAA"},"plain",[{"type":"text","other":1}]],"b":"last"})";
    const auto read = reader.read_object(text, kTop);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->dump(),
              R"({"a":{"k":[1,{"deep":true}]},"b":"last","list":[{"type":"text","text":"t"},)"
              R"({"type":"image","data":"AAAA"},"plain",[{"type":"text"}]]})");
    // The same as building the value whole and cutting it.
    EXPECT_EQ(*read, apply_json_shape(parse_outside_json(text), kTop));
}

// Readers alive at the same time, one of them for a text larger than any before, each give their
// own text's value.
TEST(ShapedJson, ReadersAliveTogetherKeepTheirOwnValues) {
    ShapedJsonReader first;
    ShapedJsonReader second;
    const std::string small = R"({"b":1,"z":2})";
    const std::string large = R"({"b":")" + std::string(100000, 'x') + R"(","a":{"k":3}})";
    for (int round = 0; round < 2; ++round) {
        const auto one = first.read_object(small, kTop);
        const auto two = second.read_object(large, kTop);
        const auto three = first.read_object(R"({"b":[true]})", kTop);
        ASSERT_TRUE(one && two && three);
        EXPECT_EQ(one->dump(), R"({"b":1})");
        EXPECT_EQ(*two, apply_json_shape(parse_outside_json(large), kTop));
        EXPECT_EQ(three->dump(), R"({"b":[true]})");
    }
    ShapedJsonReader later;
    EXPECT_EQ(later.read_object(small, kTop)->dump(), R"({"b":1})");
}

TEST(ShapedJson, AcceptsWhatTheBoundedReaderAccepts) {
    ShapedJsonReader reader;
    const auto nested = [](std::size_t depth) {
        return R"({"a":{"k":)" + std::string(depth - 2, '[') + std::string(depth - 2, ']') + "}}";
    };
    EXPECT_TRUE(reader.read_object(nested(512), kTop).has_value());
    EXPECT_FALSE(reader.read_object(nested(513), kTop).has_value());
    EXPECT_FALSE(parse_outside_json(nested(512)).is_null());

    // Beyond 64 bits an integer is a float to the bounded reader, and so here.
    const auto big = reader.read_object(R"({"b":123456789012345678901234567890})", kTop);
    ASSERT_TRUE(big.has_value());
    EXPECT_TRUE((*big)["b"].is_number_float());
    // Integers keep the kinds the bounded reader gives them.
    const auto numbers = reader.read_object(R"({"b":[0,7,-7,18446744073709551615,1.5]})", kTop);
    ASSERT_TRUE(numbers.has_value());
    EXPECT_EQ((*numbers)["b"], parse_outside_json(R"([0,7,-7,18446744073709551615,1.5])"));
    EXPECT_TRUE((*numbers)["b"][1].is_number_unsigned());
    EXPECT_TRUE((*numbers)["b"][2].is_number_integer());

    for (const char* refused : {"[1]", "\"x\"", "{\"a\":", "{} {}", "", "{\"a\":\"\\x\"}"}) {
        EXPECT_FALSE(reader.read_object(refused, kTop).has_value()) << refused;
    }
}

// Every line of a real transcript reads the same through both paths.
TEST(ShapedJson, RealTranscriptLinesMatchTheBoundedReader) {
    std::ifstream file(std::string(TOLV_FIXTURES) + "/sessions/claude-code/vct-e9f146fa-3b20-48d0-9be4-d99ca901cae4.jsonl");
    ShapedJsonReader reader;
    std::string line;
    std::size_t lines = 0;
    while (std::getline(file, line)) {
        const auto read = reader.read_object(line, kRecord);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, apply_json_shape(parse_outside_json(line), kRecord));
        ++lines;
    }
    EXPECT_GT(lines, 80u);
}

// A text parsed where it lies reads nothing of what follows it, whatever those bytes are: a text cut
// short stays refused even when the bytes after it would complete it.
TEST(ShapedJson, PaddedTextsAreReadInPlaceAndNoFurther) {
    const std::string_view texts[] = {
        R"({"type":"user","message":{"content":"hi"}})",
        R"({"type":"user","message":{"content":"hi")",
        R"({"a":1)",
        R"({"a":"open)",
        R"({"n":12)",
        R"([1,2])",
    };
    const std::string_view tails[] = {std::string_view("}}}}}}}}"), std::string_view("\"}}}}}}}"),
                                      std::string_view("34567890"), std::string_view("\0\0\0\0\0\0\0\0", 8)};
    ShapedJsonReader reader;
    for (const std::string_view text : texts) {
        for (const std::string_view tail : tails) {
            std::string buffer(text);
            for (std::size_t i = 0; i < kJsonTextPadding / tail.size() + 1; ++i) {
                buffer += tail;
            }
            const std::string_view in_place(buffer.data(), text.size());
            const auto expected = reader.read_object(std::string(text), kRecord);
            EXPECT_EQ(reader.read_object(in_place, kRecord, true), expected) << text << " then " << tail;
        }
    }
}

// The fast check gives the answer of the plain one, for short texts and for long ones whose fault
// lies at the start, in the middle or at the very end of a block of the kernels.
TEST(ShapedJson, FastUtf8CheckAgreesWithThePlainOne) {
    const std::string_view pieces[] = {
        "plain ascii",
        "\xE5\xB9\xAB\xE6\x88\x91 \xF0\x9F\x98\x80 caf\xC3\xA9",  // CJK, an emoji, an accent
        "\xC0\xAF",                                              // overlong "/"
        "\xED\xA0\x80",                                          // a surrogate
        "\xF4\x90\x80\x80",                                      // beyond U+10FFFF
        "\x80",                                                  // a lone continuation byte
        "\xE5\xB9",                                              // cut short
        "\xFF",
    };
    for (const std::string_view piece : pieces) {
        for (const std::size_t before : {std::size_t{0}, std::size_t{17}, std::size_t{63}, std::size_t{64},
                                         std::size_t{1000}}) {
            for (const std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{70}}) {
                const std::string text = std::string(before, 'a') + std::string(piece) + std::string(after, 'b');
                EXPECT_EQ(is_valid_utf8_fast(text), is_valid_utf8(text))
                    << before << " " << after << " " << testing::PrintToString(std::string(piece));
            }
        }
    }
    EXPECT_TRUE(is_valid_utf8_fast(""));
    EXPECT_FALSE(is_valid_utf8_fast(std::string(100, 'x') + "\xC3"));
}

// Text this program wrote reads back as the JSON library reads it, number kinds and repeated keys
// included; a text the fast parser refuses still reads (or throws) as there.
TEST(ShapedJson, ParsedTextMatchesTheLibrary) {
    const char* texts[] = {
        R"({"b":1,"a":[0,-7,18446744073709551615,1.5,-0.0,1e3],"c":{"d":null,"e":true}})",
        R"({"k":1,"j":2,"k":3})",
        R"({"s":"caf\u00e9 \ud83d\ude00 \n\"q\"","t":"\u0000"})",
        R"([1,"x",{}])",
        R"("text")",
        R"(123456789012345678901234567890)",
    };
    for (const char* text : texts) {
        const Json parsed = parse_json_text(text);
        EXPECT_EQ(parsed, Json::parse(text)) << text;
        EXPECT_EQ(parsed.dump(), Json::parse(text).dump()) << text;
    }
    EXPECT_THROW(parse_json_text("{\"a\":"), Json::parse_error);
}

// A line the parser accepts is known to be valid UTF-8; any other is left to the caller to check.
TEST(ShapedJson, TellsWhenTheTextWasFoundValidUtf8) {
    ShapedJsonReader reader;
    EXPECT_TRUE(reader.read_object("{\"b\":\"caf\\u00e9 \xC3\xA9\"}", kTop).has_value());
    EXPECT_TRUE(reader.last_text_valid_utf8());
    for (const std::string& text : {std::string("{\"b\":\"\xC3(\"}"), std::string("not json"), std::string("[1]")}) {
        reader.read_object(text, kTop);
        EXPECT_FALSE(reader.last_text_valid_utf8() && !is_valid_utf8(text)) << text;
    }
    reader.read_object("{\"b\":\"\xC3(\"}", kTop);
    EXPECT_FALSE(reader.last_text_valid_utf8());
}

// Each object of the list comes as its fields, the same as those of the value built whole; a text
// the fast parser refuses, or a list of another length, hands nothing over.
TEST(ShapedJson, ObjectListsGiveTheFieldsOfTheValueBuiltWhole) {
    static constexpr JsonShape::Member kFieldMembers[] = {{"type"}, {"content"}};
    static constexpr JsonShape kFields{kFieldMembers};
    const std::string text = R"({"m":[{"type":"user","content":"a","type":"gemini"},3,{"content":[{"text":"b"}],"x":1},{}]})";
    std::vector<std::string> seen;
    const auto describe = [&](std::span<const ShapedField> fields) {
        std::string line;
        for (const ShapedField& field : fields) {
            line += field.text ? "text " + std::string(*field.text) : field.value ? field.value->dump() : "absent";
            line += ';';
        }
        seen.push_back(line);
    };
    ShapedJsonReader reader;
    ASSERT_TRUE(reader.read_object_list(text, "m", 4, kFields, describe));
    const std::vector<std::string> expected = {"text gemini;text a;", R"(absent;[{"text":"b"}];)", "absent;absent;"};
    EXPECT_EQ(seen, expected);
    seen.clear();
    const Json whole = parse_outside_json(text);
    for (const Json& element : whole.at("m")) {
        if (element.is_object()) {
            ShapedField fields[2];
            shaped_fields_of(element, kFields, fields);
            describe(fields);
        }
    }
    EXPECT_EQ(seen, expected);
    seen.clear();
    EXPECT_FALSE(reader.read_object_list(text, "m", 3, kFields, describe));
    EXPECT_FALSE(reader.read_object_list(R"({"m":[{"type":123456789012345678901234567890}]})", "m", 1, kFields, describe));
    EXPECT_FALSE(reader.read_object_list(R"({"m":[{"type":"user"}])", "m", 1, kFields, describe));
    EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace tolv
