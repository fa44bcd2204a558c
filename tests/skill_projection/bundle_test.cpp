// The checks a skill from the server passes before anything of it is written.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/error.h"
#include "skill_projection/bundle.h"

namespace tolv {
namespace {

// The lowercase hex digest that the reader accepts for the content "abc".
const std::string kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

Json file(const std::string& path, const std::string& content) {
    return Json{{"path", path}, {"content", content}};
}

// Turns the outcome into text, "<read>" standing for success, so that one table can hold accepted
// and refused replies. An exception of another type is not caught and fails the test.
std::string refusal(const Json& reply) {
    try {
        read_skill_bundle(reply);
    } catch (const Error& error) {
        return error.chain();
    }
    return "<read>";
}

TEST(SkillBundleTest, UnsafePathsAreRefused) {
    // Windows rules apply on every platform: device names are refused even with extensions
    // ("aux.tar.gz"), as are names ending in a dot or space. "." and "./." fail because nothing is
    // left once the dot segments are dropped, and the last two entries contain control characters,
    // U+0085 being written as its two UTF-8 bytes.
    const std::vector<std::string> refused = {"../evil", "/etc/evil", "a/../../evil", "a\\b", "CON", "x:y", "SKILL.md ",
                                   "nul.txt", "aux.tar.gz", "docs/x?", "a/b.", "", "  ", ".", "./.",
                                   std::string(1025, 'a'), "a\x7f", "a\xc2\x85"};
    for (const std::string& path : refused) {
        try {
            normalize_bundle_path(path);
            ADD_FAILURE() << path;
        } catch (const Error& error) {
            // Only the start is compared, because the quoted path that follows differs from case
            // to case.
            EXPECT_EQ(error.chain().rfind("unsafe skill bundle path: \"", 0), 0u) << error.chain();
        }
    }
    EXPECT_EQ(refusal(Json{{"files", {file("../evil", "x")}}}), "unsafe skill bundle path: \"../evil\"");
    // The message shows the path escaped, so one backslash is printed as two.
    EXPECT_EQ(refusal(Json{{"files", {file("a\\b", "x")}}}), "unsafe skill bundle path: \"a\\\\b\"");
    // These mark the edges of the rules: com0 and com10 are not device names, a leading space is
    // allowed, and 1024 characters pass where 1025 do not.
    const std::vector<std::pair<std::string, std::string>> accepted = {
        {"./SKILL.md", "SKILL.md"}, {"a//b/./c", "a/b/c"}, {"com0", "com0"}, {"com10/conf", "com10/conf"},
        {" lead/x", " lead/x"},     {std::string(1024, 'a'), std::string(1024, 'a')},
    };
    for (const auto& [raw, normalized] : accepted) {
        EXPECT_EQ(normalize_bundle_path(raw), normalized);
    }
}

// Duplicates are detected after normalising, so "a//b" clashes with "a/b". Digests are compared as
// text, which is why the right digest in capitals is refused. A body does not stand in for a
// missing SKILL.md when the reply has files.
TEST(SkillBundleTest, FileChecks) {
    struct Case {
        Json reply;
        std::string error;
    };
    // Three base64 symbols carry 18 bits for 16 bits of data, and the two spare bits must be zero:
    // "YWI=" ends in I (001000) and decodes to "ab", while "YWJ=" ends in J (001001) and is
    // refused. A line break counts towards the length, so "YW\nJj" has 5 characters. A byte count
    // given as 3.0 is accepted as 3.
    const std::vector<Case> cases = {
        {Json{{"files", {file("SKILL.md", "a"), file("./SKILL.md", "b")}}},
         "skill bundle contains duplicate path \"SKILL.md\""},
        {Json{{"files", {file("a/b", "a"), file("a//b", "b")}}}, "skill bundle contains duplicate path \"a/b\""},
        {Json{{"files", {Json{{"path", "SKILL.md"}, {"content", "abc"}, {"content_base64", "YWJj"}}}}},
         "skill file \"SKILL.md\" has both text and binary content"},
        {Json{{"files", {Json{{"path", "SKILL.md"}}}}}, "skill file \"SKILL.md\" has no content"},
        {Json{{"files", {Json{{"path", "SKILL.md"}, {"content", "abc"}, {"bytes", 4}}}}},
         "skill file \"SKILL.md\" byte count does not match its content"},
        {Json{{"files", {Json{{"path", "SKILL.md"}, {"content", ""}, {"bytes", -1}}}}},
         "skill file \"SKILL.md\" byte count does not match its content"},
        {Json{{"files", {Json{{"path", "SKILL.md"}, {"content", "abd"}, {"digest", kAbcDigest}}}}},
         "skill file \"SKILL.md\" digest does not match its content"},
        {Json{{"files", {Json{{"path", "SKILL.md"}, {"content", "abc"}, {"digest", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"}}}}},
         "skill file \"SKILL.md\" digest does not match its content"},
        {Json{{"files", {Json{{"path", "SKILL.md"}, {"content_base64", "YWJ"}}}}},
         "decoding SKILL.md: invalid base64 length 3"},
        {Json{{"files", {Json{{"path", "SKILL.md"}, {"content_base64", "YWI="}}}}}, "<read>"},
        {Json{{"files", {Json{{"path", "SKILL.md"}, {"content_base64", "YWJ="}}}}},
         "decoding SKILL.md: invalid base64 trailing bits at byte 2"},
        {Json{{"files", {Json{{"path", "SKILL.md"}, {"content_base64", "YW\nJj"}}}}},
         "decoding SKILL.md: invalid base64 length 5"},
        {Json{{"files", {file("docs/SKILL.md", "x")}}, {"body", "fallback"}}, "skill bundle has no SKILL.md"},
        {Json{{"files", {file("skill.md", "x")}}}, "skill bundle has no SKILL.md"},
        {Json{{"files", Json::array()}, {"body", "  "}}, "active skill has no readable SKILL.md body"},
        {Json{{"files", {Json{{"path", "SKILL.md"}, {"content", "abc"}, {"bytes", 3.0}, {"digest", kAbcDigest}}}}},
         "<read>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal(c.reply), c.error) << c.reply.dump();
    }
    // With an empty file list the body becomes the one file of the bundle, under the name
    // SKILL.md.
    const SkillBundle fallback = read_skill_bundle(Json{{"files", Json::array()}, {"body", "x"}});
    EXPECT_EQ(fallback, (SkillBundle{{"SKILL.md", "x"}}));
    const SkillBundle coded = read_skill_bundle(Json{{"files", {Json{{"path", "./SKILL.md"}, {"content_base64", "YWJj"}}}}});
    EXPECT_EQ(coded, (SkillBundle{{"SKILL.md", "abc"}}));
}

TEST(SkillBundleTest, Limits) {
    Json files = Json::array();
    for (int i = 0; i < 200; ++i) {
        // The first file has to be SKILL.md, or the bundle would be refused for lacking it before
        // it could be read at the limit.
        files.push_back(file(i == 0 ? "SKILL.md" : "f" + std::to_string(i), ""));
    }
    EXPECT_EQ(read_skill_bundle(Json{{"files", files}}).size(), 200u);
    files.push_back(file("f200", ""));
    EXPECT_EQ(refusal(Json{{"files", files}}), "skill bundle exceeds the 200-file projection limit");

    // Half of 5242880, so two such files meet the limit exactly and are read, while one more byte
    // is refused. Paths do not count towards the total, as the accepted pair would otherwise
    // exceed it.
    const std::string half(2'621'440, 'x');
    EXPECT_EQ(read_skill_bundle(Json{{"files", {file("SKILL.md", half), file("b", half)}}}).size(), 2u);
    EXPECT_EQ(refusal(Json{{"files", {file("SKILL.md", half), file("b", half + "y")}}}),
              "skill bundle exceeds the 5242880-byte projection limit");
}

}  // namespace
}  // namespace tolv
