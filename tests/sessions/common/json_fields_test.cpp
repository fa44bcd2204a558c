/*
 * Checks the small JSON helpers through which session readers get at loosely shaped records:
 * lookups by key, first usable string or integer among several keys, and text gathered from nested
 * values. Input of the wrong shape gives an empty result rather than an error, and many cases
 * exist to pin that down. The last two tests read whole files, where everything except one
 * well-formed object comes back as an empty object and an oversized file also leaves a warning.
 */
#include "sessions/common/json_fields.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "core/file_system.h"
#include "fake_server/temp_dir.h"

#include "sessions/session_test_support.h"
#include "support/memory_file_system.h"

namespace tolv::sessions {
namespace {

Json parse_fields(const char* text) {
    return Json::parse(text);
}

// The session readers' two lookups by key: the string held in place (a pointer, none for anything
// but a string) and a copy of any member (null when missing).
TEST(JsonMemberLookups, AStringInPlaceOrAnyMemberCopied) {
    const Json record = parse_fields(R"({"s": "text", "n": null, "i": 3, "o": {"s": "inner"}, "e": ""})");
    const std::string* text = json_member_string_in_place(record, "s");
    ASSERT_NE(text, nullptr);
    // Comparing addresses proves that no copy was made; the pointer is therefore good only as long
    // as `record` lives unchanged.
    EXPECT_EQ(text, &record["s"].get_ref<const std::string&>());
    // An empty string is still a string, so it gives a pointer and not null.
    EXPECT_NE(json_member_string_in_place(record, "e"), nullptr);
    for (const char* key : {"n", "i", "o", "missing"}) {
        EXPECT_EQ(json_member_string_in_place(record, key), nullptr) << key;
    }
    EXPECT_EQ(json_member_string_in_place(parse_fields(R"(["s"])"), "s"), nullptr);
    EXPECT_EQ(json_member_string_in_place(parse_fields(R"("s")"), "s"), nullptr);

    EXPECT_EQ(json_member_or_null(record, "o").dump(), R"({"s":"inner"})");
    EXPECT_EQ(json_member_or_null(record, "n").dump(), "null");
    EXPECT_EQ(json_member_or_null(record, "missing").dump(), "null");
    // The key "0" is not taken as an index into the array.
    EXPECT_EQ(json_member_or_null(parse_fields("[1]"), "0").dump(), "null");
}

TEST(FirstStringField, FirstNonBlankStringTrimmed) {
    EXPECT_EQ(first_string_field(parse_fields(R"({"a": "  ", "b": " x "})"), {"a", "b"}), "x");
    EXPECT_EQ(first_string_field(parse_fields(R"({"a": 5})"), {"a", "b"}), std::nullopt);
    // The order of the keys asked for decides, not the order of the members in the object.
    EXPECT_EQ(first_string_field(parse_fields(R"({"b": "late", "a": "early"})"), {"a", "b"}), "early");
    EXPECT_EQ(first_string_field(parse_fields(R"(["a"])"), {"a"}), std::nullopt);
}

TEST(FirstIntegerField, AcceptedForms) {
    struct Case {
        const char* value;
        std::optional<std::uint64_t> expected;
    };
    // Text may carry outer spaces and one plus sign, but nothing else besides digits. A JSON
    // number must be a non-negative integer as written, so 3.0 and 1e2 are refused although their
    // values are whole. The largest 64-bit value is accepted and the next one refused instead of
    // wrapping.
    const Case cases[] = {
        {R"("+42")", 42},
        {R"(" 42 ")", 42},
        {"42", 42},
        {"0", 0},
        {R"("-1")", std::nullopt},
        {R"("+")", std::nullopt},
        {R"("4 2")", std::nullopt},
        {R"("++4")", std::nullopt},
        {"3.0", std::nullopt},
        {"-3", std::nullopt},
        {"1e2", std::nullopt},
        {R"("18446744073709551616")", std::nullopt},
        {R"("18446744073709551615")", UINT64_MAX},
        {"true", std::nullopt},
    };
    for (const Case& c : cases) {
        Json object = Json::object();
        object["n"] = parse_fields(c.value);
        EXPECT_EQ(first_integer_field(object, {"n"}), c.expected) << c.value;
    }
    // A member that cannot be read as an integer does not end the search; the next key is tried.
    EXPECT_EQ(first_integer_field(parse_fields(R"({"a": "x", "b": 9})"), {"a", "b"}), 9u);
}

TEST(JsonValueText, NestedShapes) {
    // Parts are joined by a newline, and those without text, here the empty string and the number,
    // leave no blank line behind.
    EXPECT_EQ(json_value_text(parse_fields(R"(["a", "", {"text": "b"}, 7])")), "a\nb");
    // An empty `text` does not count as found, so `content` is used.
    EXPECT_EQ(json_value_text(parse_fields(R"({"text": "", "content": [" c "]})")), "c");
    EXPECT_EQ(json_value_text(parse_fields(R"({"message": {"content": "d"}})")), "d");
    EXPECT_EQ(json_value_text(parse_fields("true")), "");
    EXPECT_EQ(json_value_text(parse_fields(R"("  e  ")")), "e");
}

TEST(SmallPickers, RenderedOutputTrimAndAntigravityTitle) {
    // Rendered output keeps its spaces, since they may be part of what was shown.
    EXPECT_EQ(rendered_output_text(parse_fields(R"({"full": " x "})")), " x ");
    EXPECT_EQ(rendered_output_text(parse_fields(R"("y")")), "y");
    EXPECT_EQ(rendered_output_text(parse_fields(R"({"full": 3})")), std::nullopt);
    // The no-break space is trimmed too, which a trim of ASCII blanks alone would miss.
    EXPECT_EQ(trim_owned_string("\u00a0 t \n"), "t");
    EXPECT_EQ(antigravity_session_title("0123456789abcdef"), "Antigravity Session 01234567");
    EXPECT_EQ(antigravity_session_title("abc"), "Antigravity Session abc");
    // The title takes eight characters, not eight bytes: each é is two bytes in UTF-8, so a cut by
    // bytes would leave only four of the nine.
    EXPECT_EQ(antigravity_session_title("\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"),
              "Antigravity Session \u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9");
}

TEST(ReadJsonObjectFile, ObjectsOnlyInFileOrder) {
    test::MemoryFileSystem fs;
    fs.add_file("/d/ok.json", R"({"z": 1, "a": {"b": 2}})");
    fs.add_file("/d/array.json", "[1, 2]");
    fs.add_file("/d/trailing.json", R"({"a": 1} x)");
    fs.add_file("/d/spaces.json", " {\"a\": 1} \n");
    fs.add_file("/d/bad-utf8.json", "{\"a\": \"\xff\"}");
    fs.add_file("/d/deep.json", std::string(600, '[') + std::string(600, ']'));
    fs.add_dir("/d/folder.json");
    EXPECT_EQ(read_json_object_file(file_io(fs), "/d/ok.json").dump(), R"({"z":1,"a":{"b":2}})");
    EXPECT_EQ(read_json_object_file(file_io(fs), "/d/spaces.json").dump(), R"({"a":1})");
    // Each failure looks the same to the caller, an empty object, whether the file is missing,
    // malformed, a folder or holds something other than an object.
    for (const char* path : {"/d/missing.json", "/d/array.json", "/d/trailing.json", "/d/bad-utf8.json",
                             "/d/deep.json", "/d/folder.json"}) {
        EXPECT_EQ(read_json_object_file(file_io(fs), path), Json::object()) << path;
    }
}

// A file over the 64 MiB cap of an index or settings file is not read, and the run is told which:
// a hole of a sparse file on disk, so nothing of it is written.
TEST(ReadJsonObjectFile, AFileOverTheCapIsToldAndReadAsEmpty) {
    const test::TempDir dir;
    const std::string path = dir.file("state.json");
    {
        std::ofstream out(path, std::ios::binary);
        out << "{}";
    }
    // One byte over the cap, 67108865 in all, so the limit is tried right at its edge.
    std::filesystem::resize_file(path, (std::size_t{64} << 20) + 1);
    DiskFileSystem fs;
    TakenWarnings taken;
    SessionIo io = file_io(fs);
    io.skipped = &taken;
    EXPECT_EQ(read_json_object_file(io, path), Json::object());
    EXPECT_EQ(taken.warnings, std::vector<std::string>{"skipped " + path + ": larger than 64 MiB"});
    // Back to the two bytes "{}", which also read as an empty object. Only the warnings tell this
    // file from the skipped one, so they are cleared first and must stay empty.
    std::filesystem::resize_file(path, 2);
    taken.warnings.clear();
    EXPECT_EQ(read_json_object_file(io, path), Json::object());
    EXPECT_EQ(taken.warnings, std::vector<std::string>{});
}

}  // namespace
}  // namespace tolv::sessions
