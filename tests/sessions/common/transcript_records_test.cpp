/*
 * Checks how a transcript file becomes a list of JSON records and how a role, text, time, folder
 * and session id are taken from them. The reading tests put content into an in-memory file system
 * and call read_transcript_records, while the others hand parsed records straight to the helper
 * functions. Much of what is fixed here is precedence: which key wins, and whether an unusable
 * value hides the next one or lets it through.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sessions/common/transcript_records.h"
#include "sessions/session_test_support.h"
#include "support/memory_file_system.h"

namespace tolv::sessions {
namespace {

// Wraps the records in one JSON array, so that a case can compare the whole result, order
// included, as a single string. A failed read is not expected here and is left to ok_value.
Json records_of(std::string content) {
    test::MemoryFileSystem fs;
    fs.add_file("/t.jsonl", std::move(content));
    const auto records = ok_value(read_transcript_records(file_io(fs), "/t.jsonl"));
    return Json(records);
}

TEST(TranscriptRecords, DocumentsAndLines) {
    struct Case {
        std::string content;
        std::string records;
    };
    // A file that is one JSON document gives its list, and any value may stand in it: "[1, \"s\",
    // {\"a\":1}]" yields three records. Read as lines, a file gives objects only, so the lines "1"
    // and "\"s\"" are dropped, as is an object broken off at the end. Of the list keys, "messages"
    // goes before "events" but is passed over when its last value is no list, and a "messages"
    // nested in another object is not used.
    const Case cases[] = {
        {" \n\t\n", "[]"},
        {"", "[]"},
        // A JSON-lines file whose first line is an object by itself.
        {"{\"a\":1}\r\n  {\"b\":2}  \n\nnot json\n[3]\n\"x\"\n{\"c\":", R"([{"a":1},{"b":2}])"},
        // One object on one line without a list is its own record.
        {R"({"role":"user","text":"hi"})", R"([{"role":"user","text":"hi"}])"},
        // The same object over several lines: only lines that are objects by themselves.
        {"{\n\"role\":\"user\",\n\"text\":\"hi\"\n}\n", "[]"},
        {"{\n\"x\":{\"role\":\"user\"}\n}", "[]"},
        {"{\n\"messages\":[{\"a\":1},\n2]\n}\n", R"([{"a":1},2])"},
        {"[1, \"s\", {\"a\":1}]", R"([1,"s",{"a":1}])"},
        {"1\n\"s\"\n{\"a\":1}", R"([{"a":1}])"},
        {"[\n1,\n\"s\"\n]\n{\"late\":1}", R"([{"late":1}])"},
        {R"({"messages":{"a":1},"events":[{"e":1}]})", R"([{"e":1}])"},
        {R"({"messages":[{"m":1}],"events":[{"e":1}]})", R"([{"m":1}])"},
        {"[1]\n{\"a\":1}", R"([{"a":1}])"},
        // A first line that holds a list is a record too once other lines follow; one that is no JSON
        // is passed over.
        {"{\"messages\":[{\"m\":1}]}\n{\"b\":2}", R"([{"messages":[{"m":1}]},{"b":2}])"},
        {"{\"a\":tru}\n{\"b\":2}", R"([{"b":2}])"},
        // A key given twice is its last value; a list key is matched as text, escapes and all.
        {R"({"messages":[{"a":1}],"messages":[{"b":2}]})", R"([{"b":2}])"},
        {R"({"messages":[{"a":1}],"messages":3,"events":[{"e":1}]})", R"([{"e":1}])"},
        {R"({"mess\u0061ges":[{"a":1}]})", R"([{"a":1}])"},
        {"{\"meta\":{\"messages\":[1]},\n\"messages\":[[1,2], {\"a\":[]}]\n}", R"([[1,2],{"a":[]}])"},
        // A document that is no JSON anywhere inside is read as lines.
        {"{\n\"messages\":[{\"a\":1}],\n\"x\":tru\n}", "[]"},
        {"[\n{\"a\":1},\n]", "[]"},
        {"[\n{\"a\":1}\n{\"b\":2}\n]", R"([{"a":1},{"b":2}])"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(records_of(c.content).dump(), c.records) << c.content;
    }
}

TEST(TranscriptRecords, FailuresCarryTheReason) {
    test::MemoryFileSystem fs;
    // The first line is a good record, yet the bad byte on the second fails the whole read; no
    // partial list is returned.
    fs.add_file("/bad.jsonl", "{\"a\":1}\n\xff\n");
    EXPECT_EQ(error_value(read_transcript_records(file_io(fs), "/gone.jsonl")).message,
              "Cannot read CodeBuddy session: No such file or directory");
    EXPECT_EQ(error_value(read_transcript_records(file_io(fs), "/bad.jsonl")).message,
              "Cannot read CodeBuddy session: stream did not contain valid UTF-8 (line 2)");
}

TEST(TranscriptRecords, RolesTextsAndTimes) {
    struct Case {
        std::string record;
        std::optional<std::string> role;
        std::string text;
        std::string timestamp;
    };
    // Roles are trimmed, lowered and mapped, so " HUMAN " is "user" and "AI" is "assistant", while
    // "developer" gives none. A role that is no text, such as 3 or 7, lets the next source answer.
    // Text within "message" goes before the record's own, but an empty one falls through to
    // "prompt". Times are returned as they stand, number or string; a null "timestamp" hides
    // "createdAt", and the record's "time" goes before the message's "timestamp".
    const Case cases[] = {
        {R"({"role":" HUMAN ","content":"a"})", "user", "a", "null"},
        {R"({"role":"AI","text":["a",{"text":"b"}]})", "assistant", "a\n\nb", "null"},
        {R"({"role":"developer","prompt":"p"})", std::nullopt, "p", "null"},
        {R"({"message":{"role":3},"role":"tool","output":"o"})", "tool", "o", "null"},
        {R"({"type":"user","message":"plain"})", "user", "plain", "null"},
        {R"({"message":{"content":""},"prompt":"asked","timestamp":5})", std::nullopt, "asked", "5"},
        {R"({"message":{"text":"whole","role":"System"},"text":"ignored"})", "system", "whole", "null"},
        {R"({"metadata":{"messageType":"function"},"type":"user","content":[]})", "function", "", "null"},
        {R"({"messageType":7,"type":"assistant","content":[{"type":"tool_use","name":"Read","input":{"file_path":"/a"}}]})",
         "assistant", "[Used tool: Read] /a", "null"},
        {R"({"timestamp":null,"createdAt":"2025-01-01T00:00:00Z"})", std::nullopt, "", "null"},
        {R"({"time":"t","message":{"timestamp":1}})", std::nullopt, "", "\"t\""},
        {R"({"message":{"timestamp":1}})", std::nullopt, "", "1"},
        {"3", std::nullopt, "", "null"},
    };
    for (const Case& c : cases) {
        const Json record = Json::parse(c.record);
        EXPECT_EQ(record_role(record), c.role) << c.record;
        EXPECT_EQ(record_text(record), c.text) << c.record;
        EXPECT_EQ(record_timestamp(record).dump(), c.timestamp) << c.record;
    }
}

TEST(TranscriptRecords, FirstFolderAndSessionId) {
    // Copies the elements into a vector of their own, since the parsed array is gone when the
    // lambda returns.
    const auto records = [](std::string_view text) {
        const Json array = Json::parse(text);
        return std::vector<Json>(array.begin(), array.end());
    };
    // Presence decides within a record: a null "cwd" hides "workingDirectory".
    EXPECT_EQ(first_record_cwd(records(R"([{"cwd":null,"workingDirectory":"/a"},{"project_path":" /b "}])")), "/b");
    // Records are tried in order, so a folder inside the first record's message goes before a
    // plain one in the second.
    EXPECT_EQ(first_record_cwd(records(R"([{"message":{"cwd":"/m"}},{"cwd":"/c"}])")), "/m");
    // A blank folder counts as none, and a record that is no object is passed over.
    EXPECT_EQ(first_record_cwd(records(R"([{"cwd":" "},3])")), std::nullopt);
    // Unlike the null "cwd" above, a blank "sessionId" does not hide the "session_id" beside it;
    // the id found is trimmed.
    EXPECT_EQ(first_record_session_id(records(R"([{"sessionId":" ","session_id":" s1 "}])")), "s1");
    // Inside a message a null "sessionId" does hide "session_id", so "x" is not used and the
    // second record answers.
    EXPECT_EQ(first_record_session_id(records(R"([{"message":{"sessionId":null,"session_id":"x"}},{"sessionId":"s"}])")),
              "s");
    EXPECT_EQ(first_record_session_id(records(R"([{"message":{"session_id":"m"}}])")), "m");
    EXPECT_EQ(first_record_session_id(records(R"([{}])")), std::nullopt);
}

TEST(TranscriptRecords, AttachmentBlocks) {
    // An image block is handed back whole, its source untouched.
    EXPECT_EQ(claude_attachment_block(Json::parse(R"({"type":"image","source":{"a":1}})")),
              Json::parse(R"({"type":"image","source":{"a":1}})"));
    EXPECT_EQ(claude_attachment_block(Json::parse(R"({"type":"text","text":"x"})")), std::nullopt);
    // The type is matched with its case, unlike the roles above.
    EXPECT_EQ(claude_attachment_block(Json::parse(R"({"type":"IMAGE"})")), std::nullopt);
    EXPECT_EQ(claude_attachment_block(Json("image")), std::nullopt);
}

}  // namespace
}  // namespace tolv::sessions
