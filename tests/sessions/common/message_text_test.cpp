/*
 * Checks how message content of varying JSON shape is reduced to plain text, with tool calls and
 * attachments shown as short bracketed lines. Each function is given parsed JSON and compared with
 * exact text, blanks included, because they differ in what they trim, drop and fall back to.
 * Values of an unexpected type give empty text or a default label instead of an error.
 */
#include "sessions/common/message_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tolv::sessions {
namespace {

using Texts = std::vector<std::string>;

Json parse(const char* text) {
    return Json::parse(text);
}

Texts collected(const char* content) {
    Texts texts;
    collect_content_texts(parse(content), texts);
    return texts;
}

TEST(CollectContentTexts, ShapesAndToolLines) {
    struct Case {
        const char* content;
        Texts texts;
    };
    // Blank texts are dropped and others keep their spaces. A key that is present hides its
    // alternative even when its type is wrong: "type": 5 keeps "kind" from marking a tool call,
    // and "name": 7 keeps "toolName" from being used. A tool call gives its bracketed line and
    // leaves its own text out. Among the fallbacks the first that yields text wins, so "data" is
    // not reached once "message" gave "deep".
    const Case cases[] = {
        {R"("  two words  ")", {"  two words  "}},
        {R"("   ")", {}},
        {R"(["a", " ", "b"])", {"a", "b"}},
        {R"({"type": "tool_use", "name": "Read", "input": {"file_path": "/src/a.cpp"}})",
         {"[Used tool: Read] /src/a.cpp"}},
        {R"({"type": "tool_use", "name": "Read", "input": {}})", {"[Used tool: Read]"}},
        {R"({"type": "tool_use", "name": "Read"})", {"[Used tool: Read]"}},
        {R"({"type": 5, "kind": "tool_call", "text": "plain"})", {"plain"}},
        {R"({"kind": "tool-call"})", {"[Used tool: unknown_tool]"}},
        {R"({"type": "tool_call", "name": 7, "toolName": "Grep"})", {"[Used tool: unknown_tool]"}},
        {R"({"type": "tool_call", "toolName": "Grep", "args": {"pattern": "TODO"}, "text": "ignored"})",
         {"[Used tool: Grep] TODO"}},
        {R"({"text": "", "content": "from content"})", {"from content"}},
        {R"(["first", {"text": "", "content": "second"}])", {"first"}},
        {R"({"text": 1, "message": {"value": "deep"}, "data": "never"})", {"deep"}},
        {R"({"data": {"text": "from data"}})", {"from data"}},
        {R"({"other": "x"})", {}},
        {"null", {}},
        {"42", {}},
        {"true", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(collected(c.content), c.texts) << c.content;
    }
}

// An object with an empty text falls back to its content only while the list is still empty. With
// "kept" already in it, "x" is not added; the array case above that ends with just "first" follows
// the same rule.
TEST(CollectContentTexts, AppendsAfterWhatTheListHeld) {
    Texts texts = {"kept"};
    collect_content_texts(parse(R"({"text": "", "content": "x"})"), texts);
    EXPECT_EQ(texts, (Texts{"kept"}));
}

TEST(SummarizeToolInput, ByToolName) {
    const std::string long_command(200, 'c');
    struct Case {
        std::string_view tool;
        Json input;
        std::string summary;
    };
    // Tool names match without regard to case but as a whole, so "MultiEdit" gets no summary. For
    // Bash a description goes before the command unless it is empty; one of two spaces still wins.
    // The command of 200 characters is cut to 120. Input that is not an object gives an empty
    // summary.
    const Case cases[] = {
        {"Write", parse(R"({"file_path": "/a"})"), "/a"},
        {"READ", parse(R"({"file_path": ""})"), ""},
        {"edit", parse(R"({"file_path": 3})"), ""},
        {"Grep", parse(R"({"pattern": "foo.*"})"), "foo.*"},
        {"glob", parse(R"({"pattern": "**/*.h"})"), "**/*.h"},
        {"Bash", Json{{"command", long_command}}, std::string(120, 'c')},
        {"Bash", Json{{"command", "ls"}, {"description", "List files"}}, "List files"},
        {"Bash", Json{{"command", "ls"}, {"description", ""}}, "ls"},
        {"Bash", Json{{"command", "ls"}, {"description", "  "}}, "  "},
        {"Bash", parse(R"("ls -la")"), ""},
        {"MultiEdit", parse(R"({"file_path": "/a"})"), ""},
        {"Read", parse("{}"), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(summarize_tool_input(c.tool, c.input), c.summary) << c.tool << " " << c.input.dump();
    }
}

TEST(FlattenContentText, StringsArraysAndObjects) {
    // Parts are joined with "\n" and not trimmed, so "a " keeps its space; the blank string and
    // the number add neither text nor a line break.
    EXPECT_EQ(flatten_content_text(parse(R"(["a ", "  ", {"text": "b"}, 5])")), "a \nb");
    EXPECT_EQ(flatten_content_text(parse(R"({"content": "x"})")), "");
    EXPECT_EQ(flatten_content_text(parse(R"(" raw ")")), " raw ");
    EXPECT_EQ(flatten_content_text(parse(R"([["x", "y"], "z"])")), "x\ny\nz");
    EXPECT_EQ(flatten_content_text(parse("false")), "");
}

TEST(CursorContentText, TextAndToolUseBlocks) {
    EXPECT_EQ(cursor_content_text(parse(R"([{"type": "text", "text": "look"}, {"type": "tool_use", "name": " Grep "}])")),
              "look\n[Tool use: Grep]");
    EXPECT_EQ(cursor_content_text(parse(R"([{"type": "tool_use"}])")), "[Tool use: tool]");
    // A name that is not a string falls through to "tool" here, while in the tool lines of
    // collect_content_texts it hides the other key.
    EXPECT_EQ(cursor_content_text(parse(R"([{"type": "tool_use", "name": 1, "tool": "Edit"}])")), "[Tool use: Edit]");
    // A blank name drops the block, whereas a missing one gives the label "tool".
    EXPECT_EQ(cursor_content_text(parse(R"([{"type": "tool_use", "name": "  "}, {"type": "text", "text": " "}])")), "");
    EXPECT_EQ(cursor_content_text(parse(R"([{"type": "image"}, "bare", {"text": "no type"}])")), "");
    EXPECT_EQ(cursor_content_text(parse(R"({"type": "text", "text": "lone"})")), "");
    // Content that is a bare string is returned as it is, even when blank; the blank check applies
    // to blocks in an array.
    EXPECT_EQ(cursor_content_text(parse(R"("  ")")), "  ");
}

TEST(AttachmentPlaceholderText, LabelsByFileNameOrPosition) {
    const Json one = parse(R"([{"media_type": "image/png"}])");
    // The span points at the element inside the parsed array, so that array has to be a named
    // value that outlives the call.
    EXPECT_EQ(attachment_placeholder_text(std::span<const Json>(&one[0], 1)), "[Attachment: attachment 1]");
    // Positions count from 1 over the whole list, named files included, so the second entry is
    // "attachment 2" although it is the first without a name. An empty file name is still a name
    // and is used as it stands.
    const std::vector<Json> two = {parse(R"({"filename": "a.png"})"), parse(R"({"filename": null})")};
    EXPECT_EQ(attachment_placeholder_text(two), "[Attachments: a.png, attachment 2]");
    const std::vector<Json> empty_name = {parse(R"({"filename": ""})")};
    EXPECT_EQ(attachment_placeholder_text(empty_name), "[Attachment: ]");
}

TEST(TextCollectors, NonEmptyStringsAndArrayTexts) {
    // Strings are trimmed and repeats are kept: " word ", "word" and " word" give three equal
    // entries.
    EXPECT_EQ(collect_nonempty_strings(parse(R"([" word ", "", 3, "word", " word"])")), (Texts{"word", "word", "word"}));
    EXPECT_EQ(collect_nonempty_strings(parse("null")), Texts{});
    const Json elements = parse(R"([" a ", "", {"text": "b"}, 7, [" c "]])");
    // Unlike the string collector above, this one also looks into objects and nested arrays, and
    // trims what it finds there.
    EXPECT_EQ(collect_array_texts(std::vector<Json>(elements.begin(), elements.end())), (Texts{"a", "b", "c"}));
}

}  // namespace
}  // namespace tolv::sessions
