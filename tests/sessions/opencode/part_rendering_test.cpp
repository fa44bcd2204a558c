/*
 * Feeds OpenCode message parts, written as JSON text, through render_opencode_part and compares
 * the text that comes back. One table holds the inputs beside their expected lines, and a single
 * loop parses and checks them, so a new rule is covered by adding a row. Rows that differ in one
 * detail sit next to each other to pin a boundary or a fallback. An expected empty string means
 * that the part adds nothing to the message.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sessions/opencode/opencode.h"

namespace tolv::sessions {
namespace {

std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

TEST(OpenCodePart, RendersEachKindAsItsLine) {
    struct Case {
        std::string part;
        std::string text;
    };
    const std::string long_patch(501, 'p');
    // Near-identical rows carry the rules. Only a boolean true in "ignored" hides a text, and
    // types match by exact case. An empty "path" ends the lookup, but a numeric one falls through
    // to "file". For tools, a title beats the input's command, exit 0 stays silent, and bash
    // output shows only once the status is "completed". A command over 200 characters gets "...",
    // an error text is cut at 200 without it.
    const Case cases[] = {
        {R"({"type":"text","text":"Hello"})", "Hello"},
        {R"({"type":"text","text":"Hello","ignored":true})", ""},
        {R"({"type":"text","text":"Hello","ignored":"yes"})", "Hello"},
        {R"({"type":"text","text":"  "})", "  "},
        {R"({"type":"text","text":7})", ""},
        {R"({"type":"Text","text":"Hello"})", ""},
        {R"({"type":"step-start","text":"x"})", ""},
        {R"({"text":"no type"})", ""},
        {R"({"type":"file","path":"","file":"a.txt"})", ""},
        {R"({"type":"file","path":5,"file":"a.txt"})", "[File: a.txt]"},
        {R"({"type":"file","filename":"error.log"})", ""},
        {R"({"type":"patch","content":")" + std::string(500, 'p') + R"("})", "[Patch]\n" + std::string(500, 'p')},
        {R"({"type":"patch","text":")" + long_patch + R"("})", "[Patch]\n" + std::string(500, 'p') + "..."},
        {R"({"type":"patch","content":")" + repeated("\u00e9", 501) + R"("})",
         "[Patch]\n" + repeated("\u00e9", 500) + "..."},
        {R"({"type":"subtask","description":"Split it"})", "[Subtask: Split it]"},
        {R"({"type":"agent","description":3,"text":"helper"})", "[Agent: helper]"},
        {R"({"type":"reasoning","text":"Think"})", "<thinking>Think</thinking>"},
        {R"({"type":"tool","tool":"bash"})", "[Tool: bash]"},
        {R"({"type":"tool","state":{}})", "[Tool: unknown]"},
        {R"({"type":"tool","tool":"bash","state":{"title":"List files","input":{"command":"ls"}}})",
         "[Tool: bash] List files"},
        {R"({"type":"tool","tool":"bash","state":{"input":{"description":""}}})", "[Tool: bash]"},
        {R"({"type":"tool","tool":"bash","state":{"input":{"command":")" + std::string(201, 'c') + R"("}}})",
         "[Tool: bash] $ " + std::string(200, 'c') + "..."},
        {R"({"type":"tool","tool":"bash","state":{"status":"completed","input":{"command":"ls"},"output":"a\nb\n",)"
         R"("metadata":{"exit":0}}})",
         "[Tool: bash] $ ls\na\nb"},
        {R"({"type":"tool","tool":"bash","state":{"status":"completed","input":{"command":"ls"},"metadata":{"exit":"1"}}})",
         "[Tool: bash] $ ls (exit=\"1\")"},
        {R"({"type":"tool","tool":"bash","state":{"status":"completed","output":{"a":[1,2]}}})",
         "[Tool: bash]\n{\"a\":[1,2]}"},
        {R"({"type":"tool","tool":"bash","state":{"status":"completed","output":"   "}})", "[Tool: bash]"},
        {R"({"type":"tool","tool":"bash","state":{"status":"completed","output":null}})", "[Tool: bash]"},
        {R"({"type":"tool","tool":"bash","state":{"status":"completed","output":")" + std::string(600, 'o') + R"("}})",
         "[Tool: bash]\n" + std::string(500, 'o') + "..."},
        {R"({"type":"tool","tool":"bash","state":{"status":"running","output":"a"}})", "[Tool: bash]"},
        {R"({"type":"tool","tool":"read","state":{"status":"completed","input":{"filePath":"a.c"},"output":"x"}})",
         "[Tool: read] File: a.c"},
        {R"({"type":"tool","tool":"grep","state":{"input":{"pattern":"foo","path":"src"},)"
         R"("metadata":{"matches":3,"truncated":true}}})",
         "[Tool: grep] Pattern: foo in src (3 matches, truncated)"},
        {R"({"type":"tool","tool":"grep","state":{"input":{"pattern":"foo"},"metadata":{"truncated":false}}})",
         "[Tool: grep] Pattern: foo"},
        {R"({"type":"tool","tool":"glob","state":{"input":{"pattern":"*.c"},"metadata":{"count":2}}})",
         "[Tool: glob] Pattern: *.c (2 files)"},
        {R"({"type":"tool","tool":"task","state":{"input":{"description":"Plan"}}})", "[Tool: task] Task: Plan"},
        {R"({"type":"tool","tool":"webfetch","state":{"input":{"url":"https://x.test"}}})",
         "[Tool: webfetch] URL: https://x.test"},
        {R"({"type":"tool","tool":"edit","state":{"input":{"filePath":"a.c"}}})", "[Tool: edit]"},
        {R"({"type":"tool","tool":"bash","state":{"status":"error","title":"Build","metadata":{"exit":2},)"
         R"("error":"boom","output":"partial"}})",
         "[Tool: bash] Build (exit=2) \u2014 Error: boom"},
        {R"({"type":"tool","tool":"bash","state":{"status":"error","metadata":{"exit":2},"output":"x"}})",
         "[Tool: bash] (exit=2)"},
        {R"({"type":"tool","tool":"bash","state":{"status":"error","error":")" + std::string(201, 'e') + R"("}})",
         "[Tool: bash] \u2014 Error: " + std::string(200, 'e')},
    };
    // EXPECT_EQ lets the remaining rows run after a mismatch, and the streamed part tells which
    // row failed. A row that is not valid JSON makes Json::parse throw, which ends the whole test.
    for (const Case& c : cases) {
        EXPECT_EQ(render_opencode_part(Json::parse(c.part)), c.text) << c.part;
    }
    // A value that is not an object has no "type" to look up; it must render as nothing and not
    // throw.
    EXPECT_EQ(render_opencode_part(Json::array({1, 2})), "");
}

}  // namespace
}  // namespace tolv::sessions
