// `entities repair-timestamps`, `merge` and `delete` in process against the fake server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

constexpr const char* kPreviewPath = "/entities/control-markup/repair/preview";
constexpr const char* kApplyPath = "/entities/control-markup/repair/apply";

// The impact block for a reply without counts. It ends in a newline, so expected outputs can be
// joined directly before and after it.
const std::string kZeroImpact =
    "  memories preserved: yes\n"
    "  memory mentions: 0\n"
    "  custom relations: 0 outgoing, 0 incoming\n"
    "  labels: 0\n"
    "  communities: 0\n";

TEST(EntitiesDeleteTest, PreviewPrintsQuestionImpactAndRunLine) {
    FakeServer server;
    // The slash in the ID goes out as %2F, which keeps `e/1` a single path segment. The route
    // matches only if the command encodes it.
    server.on("GET", "/entities/e%2F1/delete/preview",
              FakeReply::json(200, Json::parse(R"({"entity": {"name": "Alice"},
                  "counts": {"mentions": 3, "outgoing_relations": 1, "incoming_relations": 2, "labels": 0,
                             "communities": 1}})")));
    const auto run = test::run_against(server, {"entities", "delete", "e/1"});
    // The question shows the name from the reply, but the run line repeats the ID as typed, since
    // that is what the next command needs.
    EXPECT_EQ(run.out,
              "Delete entity \"Alice\"?\n"
              "  memories preserved: yes\n"
              "  memory mentions: 3\n"
              "  custom relations: 1 outgoing, 2 incoming\n"
              "  labels: 0\n"
              "  communities: 1\n"
              "\n"
              "Run `tolv entities delete e/1 --force` to apply.\n");
    EXPECT_EQ(run.code, 0);
    // Without `--force` the command stops after the preview: one GET and no DELETE.
    EXPECT_EQ(server.requests().size(), 1u);

    FakeServer quoted;
    // The quote becomes %27 and the space %20. The reply is an empty object, so the question falls
    // back to the typed ID for want of a name. The same route answers both runs below.
    quoted.on("GET", "/entities/it%27s%20x/delete/preview", FakeReply::json(200, Json::object()));
    const auto json = test::run_against(quoted, {"--json", "entities", "delete", "it's x"});
    // With `--json` the preview reply is passed on under "plan", beside a "dry_run" mark that says
    // nothing was changed.
    EXPECT_EQ(Json::parse(json.out), Json({{"dry_run", true}, {"plan", Json::object()}}));
    // The run line must survive pasting into a shell, so the ID is quoted: close the quote, add an
    // escaped one, reopen, giving 'it'\''s x'. The backslash is doubled here only for the C++
    // literal.
    EXPECT_EQ(test::run_against(quoted, {"entities", "delete", "it's x"}).out,
              "Delete entity \"it's x\"?\n" + kZeroImpact + "\nRun `tolv entities delete 'it'\\''s x' --force` to apply.\n");
}

TEST(EntitiesDeleteTest, ForceSendsOneDeleteWithTheConfirmation) {
    FakeServer server;
    // Only "labels" is in the reply's counts, so the block prints 2 there and 0 for the others.
    server.on("DELETE", "/entities/e%2F1", FakeReply::json(200, {{"counts", {{"labels", 2}}}}));
    const auto run = test::run_against(server, {"entities", "delete", "e/1", "--force"});
    EXPECT_EQ(run.out,
              "Deleted entity: e/1\n"
              "  memories preserved: yes\n"
              "  memory mentions: 0\n"
              "  custom relations: 0 outgoing, 0 incoming\n"
              "  labels: 2\n"
              "  communities: 0\n");
    // Forced deletion goes straight to the DELETE, with no preview before it. The ID is sent
    // twice, in the path and as `confirm_entity_id`; the raw query checks its encoding and
    // `query_value` its decoded form.
    const auto& request = server.only_request();
    EXPECT_EQ(request.raw_query, "confirm_entity_id=e%2F1");
    EXPECT_EQ(request.query_value("confirm_entity_id"), "e/1");
}

// The entity ID is a path segment: blank, it would name another endpoint, so nothing is sent.
TEST(EntitiesDeleteTest, BlankIdsAreRefusedBeforeAnyRequest) {
    // Empty and whitespace-only IDs are both blank, with or without `--force`. The merge lines
    // have a good target, so it is the source that is refused.
    const std::vector<std::vector<std::string>> lines = {
        {"entities", "delete", ""},
        {"entities", "delete", " ", "--force"},
        {"entities", "merge", "", "--into", "e2"},
        {"entities", "merge", "  ", "--into", "e2", "--force"},
    };
    for (const auto& line : lines) {
        // A new server for each line keeps the check for no requests separate per case.
        FakeServer server;
        const auto run = test::run_against(server, line);
        // The line's length tells the cases apart in a failure: delete has 3 and 4 words, merge 5
        // and 6. An empty word still satisfies the grammar, so the command itself refuses it, with
        // code 1 and not the parser's 2.
        EXPECT_EQ(run.err, "Invalid Input: No entity ID provided\n") << line[1] << line.size();
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(server.requests().empty());
    }
}

TEST(EntitiesMergeTest, PreviewNamesBothSidesAndPrintsTheRunLine) {
    FakeServer server;
    // The reply names only the target, so the source is shown as typed. The negative count is
    // there to be read as 0: 1 self relation and -2 duplicates print as "1/0".
    server.on("POST", "/entities/a%20b/merge/preview",
              FakeReply::json(200, Json::parse(R"({"target": {"name": "Target"}, "duplicate_mentions": 4,
                  "self_relations_removed": 1, "duplicate_relations_removed": -2})")));
    const auto run = test::run_against(server, {"entities", "merge", "a b", "--into", "t"});
    EXPECT_EQ(run.out, "Merge \"a b\" into \"Target\"?\n" + kZeroImpact +
                           "  duplicate mentions consolidated: 4\n"
                           "  self/duplicate relations removed: 1/0\n"
                           "\n"
                           "Run `tolv entities merge 'a b' --into t --force` to apply.\n");
    // The preview body carries the target alone; the confirmation key belongs to the forced merge.
    EXPECT_EQ(server.only_request().body, R"({"target_entity_id":"t"})");
}

TEST(EntitiesMergeTest, ForcePostsWithoutAPreview) {
    FakeServer server;
    server.on("POST", "/entities/a%20b/merge", FakeReply::json(200, {{"counts", Json::object()}}));
    const auto run = test::run_against(server, {"entities", "merge", "a b", "--into", "t", "--force"});
    // The result line uses the typed IDs, as the reply holds no names.
    EXPECT_EQ(run.out, "Merged entity a b into t.\n" + kZeroImpact);
    // Comparing the raw text pins the key order too. The source ID is repeated in the body as
    // confirmation, unencoded, although the path has it as a%20b.
    EXPECT_EQ(server.only_request().body, R"({"target_entity_id":"t","confirm_source_entity_id":"a b"})");
}

TEST(EntitiesRepairTest, PreviewListsCandidatesAndTheRunLine) {
    FakeServer server;
    // The second candidate is an empty object: it still counts towards the 2, its ID and name
    // print as "?", and its action defaults to "repair".
    server.on("GET", kPreviewPath, FakeReply::json(200, Json::parse(R"({"has_more": true, "candidates": [
        {"entity": {"id": "e1", "name": "[10:00]"}, "action": "delete"}, {}]})")));
    const auto run = test::run_against(server, {"entities", "repair-timestamps"});
    EXPECT_EQ(run.out,
              "Found 2 timestamp control-markup entities; Memories will be preserved.\n"
              "  e1  [10:00]  (delete)\n"
              "  ?  ?  (repair)\n"
              "  More candidates remain for a later bounded wave.\n"
              "\n"
              "Run `tolv entities repair-timestamps --force` to apply a fresh preview.\n");
    EXPECT_EQ(server.only_request().raw_query, "limit=50");
}

TEST(EntitiesRepairTest, PreviewWordingAndJson) {
    struct Case {
        const char* reply;
        const char* out;
    };
    // "has_more" must be a real boolean: the string "true" adds no line about further candidates.
    // A "candidates" value that is an object and not an array counts as no candidates, and then no
    // run line is printed either.
    for (const Case& c : {Case{R"({"candidates": [{"entity": {"id": "e1", "name": "n"}}], "has_more": "true"})",
                               "Found 1 timestamp control-markup entity; Memories will be preserved.\n"
                               "  e1  n  (repair)\n\n"
                               "Run `tolv entities repair-timestamps --force` to apply a fresh preview.\n"},
                          Case{R"({"candidates": {}})", "No timestamp control-markup entities found.\n"}}) {
        FakeServer server;
        server.on("GET", kPreviewPath, FakeReply::json(200, Json::parse(c.reply)));
        EXPECT_EQ(test::run_against(server, {"e", "repair-timestamps", "-n", "7"}).out, c.out);
        EXPECT_EQ(server.only_request().raw_query, "limit=7");
    }
    FakeServer server;
    server.on("GET", kPreviewPath, FakeReply::json(200, {{"candidates", Json::array()}}));
    // In JSON mode an empty preview is still printed as a plan; the "No ... found" sentence
    // belongs to text output.
    EXPECT_EQ(Json::parse(test::run_against(server, {"--json", "e", "repair-timestamps"}).out),
              Json({{"dry_run", true}, {"plan", {{"candidates", Json::array()}}}}));
}

TEST(EntitiesRepairTest, ForceAppliesExactlyTheIdsOfAFreshPreview) {
    FakeServer server;
    // The IDs mix the cases that matter: a repeat and a number. Non-string IDs are dropped, while
    // repeats and order are kept, so e1, 5, e1, "e 2" is confirmed as e1, e1, "e 2".
    server.on("GET", kPreviewPath, FakeReply::json(200, Json::parse(R"({"candidates": [
        {"entity": {"id": "e1"}}, {"entity": {"id": 5}}, {"entity": {"id": "e1"}}, {"entity": {"id": "e 2"}}]})")));
    server.on("POST", kApplyPath,
              FakeReply::json(200, {{"deleted_entity_ids", Json::array({"e1"})},
                                    {"updated_entity_ids", Json::array({"e 2"})},
                                    {"aliases_removed", 3}}));
    const auto run = test::run_against(server, {"entities", "repair-timestamps", "--force"});
    // The total is deleted plus updated, 1 + 1 = 2. Removed aliases are reported separately and do
    // not add to it.
    EXPECT_EQ(run.out,
              "Repaired 2 timestamp-wrapper entities (1 deleted, 3 aliases removed); Memories were preserved.\n");
    // An assertion and not an expectation, because the next lines index both requests. The preview
    // must come first, since its reply supplies the IDs for the apply.
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0].raw_query, "limit=50");
    EXPECT_EQ(server.requests()[1].body, R"({"confirm_entity_ids":["e1","e1","e 2"]})");
}

TEST(EntitiesRepairTest, RepairedLineUsesTheSingularOnlyForOne) {
    struct Case {
        const char* reply;
        const char* out;
    };
    // A missing list counts as empty and a non-integer alias count such as 1.5 reads as 0. Zero
    // takes the plural, so only a total of exactly 1 gives "entity".
    for (const Case& c :
         {Case{R"({"deleted_entity_ids": ["a"]})",
               "Repaired 1 timestamp-wrapper entity (1 deleted, 0 aliases removed); Memories were preserved.\n"},
          Case{R"({"updated_entity_ids": ["a"], "aliases_removed": 1.5})",
               "Repaired 1 timestamp-wrapper entity (0 deleted, 0 aliases removed); Memories were preserved.\n"},
          Case{R"({})",
               "Repaired 0 timestamp-wrapper entities (0 deleted, 0 aliases removed); Memories were preserved.\n"}}) {
        FakeServer server;
        // The preview needs at least one usable ID; without it the forced run would stop before
        // the apply whose reply is under test.
        server.on("GET", kPreviewPath, FakeReply::json(200, {{"candidates", Json::array({{{"entity", {{"id", "a"}}}}})}}));
        server.on("POST", kApplyPath, FakeReply::json(200, Json::parse(c.reply)));
        EXPECT_EQ(test::run_against(server, {"entities", "repair-timestamps", "-f"}).out, c.out) << c.reply;
    }
}

TEST(EntitiesRepairTest, ForceWithoutIdsSendsNothingMore) {
    // Neither candidate has a string ID, one lacking the entity and the other holding null. With
    // nothing to confirm, the run ends as if the list were empty.
    const Json preview = {{"candidates", Json::array({Json::object(), {{"entity", {{"id", nullptr}}}}})}};
    FakeServer server;
    server.on("GET", kPreviewPath, FakeReply::json(200, preview));
    EXPECT_EQ(test::run_against(server, {"entities", "repair-timestamps", "--force"}).out,
              "No timestamp control-markup entities found.\n");
    EXPECT_EQ(server.requests().size(), 1u);
    const auto json = test::run_against(server, {"--json", "entities", "repair-timestamps", "--force"});
    // A first line of just "{" shows that the JSON is printed over several lines.
    EXPECT_EQ(json.out.substr(0, json.out.find('\n')), "{");
    // With no apply made, the command builds this result itself, with empty lists and a zero, so
    // scripts get an object here too. Dumping the parsed value compares the key order as well.
    EXPECT_EQ(Json::parse(json.out).dump(),
              R"({"action":"repair_timestamp_control_markup_entities","deleted_entity_ids":[],)"
              R"("updated_entity_ids":[],"aliases_removed":0,"memories_preserved":true,"warnings":[]})");
    // The count covers both runs on this server: one preview GET each and no POST.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(EntitiesRepairTest, FailedApplyPrintsNothing) {
    FakeServer server;
    server.on("GET", kPreviewPath, FakeReply::json(200, {{"candidates", Json::array({{{"entity", {{"id", "a"}}}}})}}));
    // The preview succeeds and the apply is refused with 409. Nothing may reach stdout by then,
    // neither the preview's candidates nor a result line; the failure goes to stderr.
    server.on("POST", kApplyPath, FakeReply::json(409, {{"detail", "stale"}}));
    const auto run = test::run_against(server, {"entities", "repair-timestamps", "--force"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("error:"), std::string::npos);
}

}  // namespace
}  // namespace tolv
