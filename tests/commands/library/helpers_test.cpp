// The pure helpers of the library verbs: MIME types, the Space tag, artifact paths, the tool body and
// the reading of the processing status.
#include "commands/library/library_helpers.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tolv {
namespace {

TEST(LibraryHelpersTest, MimeTypeFromTheLastExtension) {
    // The text after the last dot decides, in either letter case, so "archive.tar.gz" is looked up
    // as gz and falls back to the octet-stream default. A name without a dot is itself taken as
    // the extension: "markdown" has a type, "notes" has none. The last row puts a two-byte UTF-8
    // letter before XML and still expects the plain default.
    const std::pair<const char*, const char*> cases[] = {
        {"Report.PDF", "application/pdf"},
        {"archive.tar.gz", "application/octet-stream"},
        {".md", "text/markdown"},
        {"notes", "application/octet-stream"},
        {"notes.", "application/octet-stream"},
        {"markdown", "text/markdown"},
        {"notes.MD", "text/markdown"},
        {"photo.JPG", "image/jpeg"},
        {"a.jpeg", "image/jpeg"},
        {"t.text", "text/plain"},
        {"p.htm", "text/html"},
        {"d.tsv", "text/tab-separated-values"},
        {"s.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"s.pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"s.ppt", "application/octet-stream"},
        {"g.gif", "application/octet-stream"},
        {"x.\xC3\x89XML", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases) {
        EXPECT_EQ(mime_type_for_file_name(name), type) << name;
    }
}

TEST(LibraryHelpersTest, SpaceTagIsAddedOnlyToPlainObjects) {
    // The dumps are compared as text, so the tag has to come after the members already there.
    EXPECT_EQ(attach_space_id(Json{{"id", "x"}}, "s1").dump(), R"({"id":"x","space_id":"s1"})");
    // No id gives the tag "default", while the empty id of the next check is a value of its own
    // and is written as it stands.
    EXPECT_EQ(attach_space_id(Json{{"id", "x"}}, std::nullopt).dump(), R"({"id":"x","space_id":"default"})");
    EXPECT_EQ(attach_space_id(Json{{"id", "x"}}, "").dump(), R"({"id":"x","space_id":""})");
    // An object with an error member, one that already has a space_id even if it is null, and
    // values that are not objects come back as they were.
    for (const char* unchanged : {R"({"error":"e"})", R"({"space_id":null,"id":1})", R"([1])", "null", R"("t")"}) {
        EXPECT_EQ(attach_space_id(Json::parse(unchanged), "s1"), Json::parse(unchanged)) << unchanged;
    }
}

TEST(LibraryHelpersTest, PathsWriteEachValueAsOneSegment) {
    // A slash inside an id becomes %2F; left raw, it would split the id into two segments and name
    // another path.
    EXPECT_EQ(source_path("a/b", std::nullopt), "/sources/a%2Fb");
    EXPECT_EQ(source_path("a", "my space"), "/sources/a?space_id=my%20space");
    // A bare ".." segment can be resolved as a step up in a URL, so its dots are encoded as well.
    // An empty Space id still writes the query, unlike nullopt, which leaves it out.
    EXPECT_EQ(source_path("..", ""), "/sources/%2E%2E?space_id=");
    EXPECT_EQ(source_extract_path("src1", std::nullopt), "/sources/src1/extract");
    // A raw question mark in the id would start the query early and take /extract out of the path.
    EXPECT_EQ(source_extract_path("s?1", ""), "/sources/s%3F1/extract?space_id=");
}

TEST(LibraryHelpersTest, ToolBodyAndRefusal) {
    // b stays before a: the arguments keep the order they were given in instead of being sorted.
    EXPECT_EQ(agent_tool_call_body("t", Json{{"b", 1}, {"a", 2}}).dump(), R"({"name":"t","arguments":{"b":1,"a":2}})");
    EXPECT_EQ(refusal_without_force("move", 0),
              "refusing to move 0 artifact(s) without --force (this command-line client has no interactive prompt)");
}

TEST(LibraryHelpersTest, ExtractionTaskMatches) {
    const Json by_metadata = Json::parse(
        R"({"task_type":"source_extraction","task_id":"t9","result_metadata":{"single_flight_key":"k"}})");
    const Json other_type = Json::parse(R"({"task_type":"import","single_flight_key":"k","task_id":"t1"})");
    const Json numeric_id = Json::parse(R"({"task_type":"source_extraction","task_id":1})");
    const Json top_key = Json::parse(R"({"task_type":"source_extraction","task_id":"t2","single_flight_key":"k"})");
    struct Case {
        // This is a reference, so the Json values above must outlive the table.
        const Json& task;
        std::optional<std::string> id;
        std::optional<std::string> key;
        bool matches;
    };
    // The type must be source_extraction; given that, an equal id or an equal key is enough, which
    // is why top_key matches on "k" despite the wrong id "t1". The key may sit at the top or in
    // result_metadata. Letter case counts, the number 1 is not the text "1", and with neither id
    // nor key nothing matches.
    const Case cases[] = {
        {by_metadata, std::nullopt, "k", true},
        {by_metadata, "t9", std::nullopt, true},
        {by_metadata, "T9", std::nullopt, false},
        {by_metadata, std::nullopt, std::nullopt, false},
        {other_type, "t1", "k", false},
        {numeric_id, "1", std::nullopt, false},
        {top_key, "t1", "k", true},
        {top_key, "t1", "K", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extraction_task_matches(c.task, c.id, c.key), c.matches)
            << c.task.dump() << " " << c.id.value_or("-") << " " << c.key.value_or("-");
    }
}

TEST(LibraryHelpersTest, FindExtractionTaskInTheHistory) {
    const Json status = Json::parse(R"({"task_history":[
        {"task_type":"import","task_id":"t1","result_metadata":{"source_id":"A"}},
        {"task_type":"source_extraction","task_id":"t2","result_metadata":{"source_id":"B"}},
        {"task_type":"source_extraction","task_id":"t3","result_metadata":{"source_id":"A"}},
        {"task_type":"source_extraction","task_id":"t4","single_flight_key":"k"}
    ]})");
    // Reduces the optional task to a short text, so one comparison covers both a found task and
    // its absence.
    const auto id_of = [](const std::optional<Json>& task) {
        return task ? task->value("task_id", std::string()) : std::string("none");
    };
    // Without id and key the source id decides: t1 also carries A but is an import, so t3 is the
    // answer.
    EXPECT_EQ(id_of(find_extraction_task(status, std::nullopt, std::nullopt, "A")), "t3");
    // A given id outranks the source: t2 belongs to B and is still returned for A.
    EXPECT_EQ(id_of(find_extraction_task(status, "t2", std::nullopt, "A")), "t2");
    EXPECT_EQ(id_of(find_extraction_task(status, std::nullopt, "k", "A")), "t4");
    // t1 is in the history but has the wrong type, and the search does not fall back to the
    // source, which would have given t3.
    EXPECT_EQ(id_of(find_extraction_task(status, "t1", std::nullopt, "A")), "none");
    EXPECT_EQ(id_of(find_extraction_task(status, std::nullopt, std::nullopt, "C")), "none");
    for (const char* empty : {"{}", R"({"task_history":{}})", R"({"task_history":[]})", "null"}) {
        EXPECT_EQ(id_of(find_extraction_task(Json::parse(empty), std::nullopt, std::nullopt, "A")), "none") << empty;
    }
}

TEST(LibraryHelpersTest, ExtractionFailureMessage) {
    // The statuses failed and cancelled, in lower case, give a message; the other rows give none.
    // A blank or non-string error_message is replaced by a standard sentence, while other text is
    // kept untrimmed, hence the two spaces before "stopped".
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {R"({"status":"failed","error_message":"  "})", "source extraction failed: source extraction did not complete"},
        {R"({"status":"cancelled","error_message":" stopped "})", "source extraction cancelled:  stopped "},
        {R"({"status":"failed","error_message":7})", "source extraction failed: source extraction did not complete"},
        {R"({"status":"Failed","error_message":"x"})", std::nullopt},
        {R"({"status":"completed"})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const auto& [task, message] : cases) {
        EXPECT_EQ(extraction_failure_message(Json::parse(task)), message) << task;
    }
}

}  // namespace
}  // namespace tolv
