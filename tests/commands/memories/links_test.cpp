// `memories link add|list|update|delete` in process against the fake server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

// Covers the four link verbs by running whole command lines against a FakeServer. run_link puts
// `memories link` in front of the arguments and passes a per-run environment, which is how a
// default Space is supplied. Add, update and delete are checked by the request they send and by
// the text or JSON they print. List is checked by its query, its table and its handling of odd
// replies. Blank ids must fail without a request, and an HTTP error must become the command's own
// error.
test::RunResult run_link(FakeServer& server, std::vector<std::string> args,
                         std::map<std::string, std::string> env = {}) {
    args.insert(args.begin(), {"memories", "link"});
    test::RunOptions options;
    options.env = std::move(env);
    return test::run_against(server, args, options);
}

// Its reason differs from the one sent by the `every option` add case, which passes `why` yet
// prints `same topic`. That shows the printed block comes from the reply and not from the
// arguments.
const Json kLink = Json::parse(R"({"id": "rel-1", "source_memory_id": "a/b", "target_memory_id": "m2",
    "relation_type": "supports", "reason": "same topic"})");

// `args` holds just the options added after `add a/b m2 --type supports`. `body` is parsed before
// it is compared, so its layout and key order are free.
struct AddCase {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    const char* body;
};

// Options left out still appear in the body with a default or null, unlike in update. Numbers JSON
// cannot hold are sent as null: `--confidence nan` and `--strength inf` both end that way. With no
// --space-id, `space_id` comes from TOLV_SPACE_ID, and is null when that is missing too.
TEST(MemoryLinksTest, AddBodies) {
    const std::vector<AddCase> cases = {
        {"defaults, no Space anywhere",
         {},
         {},
         R"({"target_memory_id": "m2", "relation_type": "supports", "reason": null, "strength": 1.0,
             "confidence": 1.0, "bidirectional": false, "status": "active", "source": "cli", "space_id": null})"},
        {"every option",
         {"--reason", "why", "--strength", "0.25", "--confidence", "nan", "--bidirectional", "--suggested",
          "--space-id", "S"},
         {},
         R"({"target_memory_id": "m2", "relation_type": "supports", "reason": "why", "strength": 0.25,
             "confidence": null, "bidirectional": true, "status": "suggested", "source": "cli", "space_id": "S"})"},
        {"default Space from the environment",
         {"--strength", "inf"},
         {{"TOLV_SPACE_ID", "s-env"}},
         R"({"target_memory_id": "m2", "relation_type": "supports", "reason": null, "strength": null,
             "confidence": 1.0, "bidirectional": false, "status": "active", "source": "cli", "space_id": "s-env"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server;
        server.on("POST", "/memories/a%2Fb/relations", FakeReply::json(201, kLink));
        std::vector<std::string> args = {"add", "a/b", "m2", "--type", "supports"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = run_link(server, args, c.env);
        EXPECT_EQ(run.out, "Memory Link: a/b --supports--> m2\n  same topic\n  relation id: rel-1\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.code, 0);
        const auto request = server.only_request();
        EXPECT_EQ(request.json(), Json::parse(c.body));
        // Parsed numbers compare equal whether written 1 or 1.0, so the raw text is searched to
        // pin the decimal form. Only the case without options keeps the default strength; the
        // others send 0.25 and null, so the search must fail there.
        EXPECT_EQ(request.body.find("\"strength\":1.0") != std::string::npos, c.args.empty());
    }
}

// `reply` is the JSON text returned to a bare `update r1`, and `out` is the whole of stdout.
struct PrintCase {
    const char* what;
    const char* reply;
    std::string out;
};

// The text block of add and update, fed by replies with keys missing or of other types.
TEST(MemoryLinksTest, PrintMemoryLinkLines) {
    // An empty reason drops its line, but an empty id still prints `relation id: `. Values of
    // another type count as missing, so reason 5 and id 7 print nothing. Missing ends and type
    // leave blanks around the arrow. Control characters come out as U+FFFD, the bytes EF BF BD, so
    // an escape sequence in a reply cannot drive the terminal.
    const std::vector<PrintCase> cases = {
        {"empty reason, empty id", R"({"id": "", "source_memory_id": "a", "target_memory_id": "b",
            "relation_type": "t", "reason": ""})",
         "Memory Link: a --t--> b\n  relation id: \n"},
        {"no id", R"({"source_memory_id": "a", "target_memory_id": "b", "relation_type": "t", "reason": 5})",
         "Memory Link: a --t--> b\n"},
        {"nothing", "{}", "Memory Link:  ----> \n"},

        {"control characters", R"({"source_memory_id": "a\u001b[31m", "id": 7, "reason": "x\u0007"})",
         "Memory Link: a\xEF\xBF\xBD[31m ----> \n  x\xEF\xBF\xBD\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server;
        server.on("PATCH", "/memories/relations/r1", FakeReply::json(200, Json::parse(c.reply)));
        const auto run = run_link(server, {"update", "r1"});
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.code, 0);
    }
    // A reply that is no object names no link: none is reported updated.
    FakeServer server;
    server.on("PATCH", "/memories/relations/r1", FakeReply::json(200, Json::array({1})));
    const auto run = run_link(server, {"update", "r1"});
    // Nothing may be printed as a success here, although the status was 200.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: /memories/relations/r1 returned 200 with a body that is not a JSON object: the write "
                       "may not have reached the server\n");
    EXPECT_EQ(run.code, 1);
}

// An update without options is still sent, with the body `{}`. The id `..` goes out as `%2E%2E`,
// not as a bare parent-directory segment.
TEST(MemoryLinksTest, UpdateSendsOnlyTheGivenOptions) {
    FakeServer server;
    server.on("PATCH", "/memories/relations/%2E%2E", FakeReply::json(200, kLink));
    const auto bare = run_link(server, {"update", ".."});
    EXPECT_EQ(bare.code, 0);
    EXPECT_EQ(server.only_request().body, "{}");

    // A second server keeps only_request() down to one request for each run.
    FakeServer full;
    full.on("PATCH", "/memories/relations/r%201", FakeReply::json(200, kLink));
    // `--confidence=-inf` is joined by an equals sign because the value starts with a dash. It is
    // sent as null rather than dropped, and the empty reason is sent as an empty string, so a
    // given option always leaves its key in the body.
    const auto run = run_link(full, {"--json", "update", "r 1", "--status", "dismissed", "--confidence=-inf",
                                     "--strength", "0.5", "--reason", "", "--type", "refines"});
    EXPECT_EQ(Json::parse(run.out), kLink);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(full.only_request().json(), Json::parse(R"({"relation_type": "refines", "reason": "",
        "strength": 0.5, "confidence": null, "status": "dismissed"})"));
}

TEST(MemoryLinksTest, DeletePrintsTheIdAsGiven) {
    FakeServer server;
    server.on("DELETE", "/memories/relations/r%3F1", FakeReply::empty(204));
    const auto text = run_link(server, {"delete", "r?1"});
    EXPECT_EQ(text.out, "Removed: Memory link r?1\n");
    EXPECT_EQ(text.code, 0);
    // The single reply registered above answers this second delete as well. The 204 has no body,
    // so the JSON form prints null. Here --json comes after the verb, where it is accepted too.
    const auto json = run_link(server, {"delete", "r?1", "--json"});
    EXPECT_EQ(json.out, "null\n");
    EXPECT_EQ(json.code, 0);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "DELETE");
    // An unencoded `?` in the id would have split the URL and left `1` as the query. An empty
    // query shows that it travelled as `%3F`.
    EXPECT_EQ(requests[0].raw_query, "");
    EXPECT_EQ(requests[0].body, "");
}

// `query` is the full list of parameters expected, so an extra one fails the case as well.
struct ListQueryCase {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    test::HeaderPairs query;
};

// Direction, status and limit are sent even when not typed. `--type` travels under the name
// `types`, and `types` and `space_id` are left out when they have no value.
TEST(MemoryLinksTest, ListQueries) {
    const std::vector<ListQueryCase> cases = {
        {"defaults", {}, {}, {{"direction", "both"}, {"status", "active"}, {"limit", "50"}}},
        {"every option",
         {"--direction", "in", "--status", "any", "-n", "7", "--type", "supports", "--space-id", "S"},
         {},
         {{"direction", "in"}, {"status", "any"}, {"limit", "7"}, {"types", "supports"}, {"space_id", "S"}}},
        {"default Space",
         {},
         {{"TOLV_SPACE_ID", "s-env"}},
         {{"direction", "both"}, {"status", "active"}, {"limit", "50"}, {"space_id", "s-env"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server;
        server.on("GET", "/memories/m%201/relations", FakeReply::json(200, {{"relations", Json::array()}}));
        std::vector<std::string> args = {"list", "m 1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = run_link(server, args, c.env);
        EXPECT_EQ(run.out, "No memory links found.\n");
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(server.only_request().query, c.query);
    }
}

// A missing key, a `relations` that is no array, an empty array and a reply that is no object all
// read as an empty list with exit code 0. Update, by contrast, treats a reply that is no object as
// an error.
TEST(MemoryLinksTest, ListWithoutRelationsPrintsNoTable) {
    for (const char* reply : {"{}", R"({"relations": {"a": 1}})", R"({"relations": []})", "[]"}) {
        SCOPED_TRACE(reply);
        FakeServer server;
        server.on("GET", "/memories/m1/relations", FakeReply::json(200, Json::parse(reply)));
        const auto run = run_link(server, {"list", "m1"});
        EXPECT_EQ(run.out, "No memory links found.\n");
        EXPECT_EQ(run.code, 0);
    }
}

// Only the exact word `incoming` selects the source side. `Incoming` is printed as it came but
// shows the target, and a missing direction prints as `outgoing`. The id stands in for the title
// only when the title key is absent: `s2` is shown for the second row, while the null title of the
// third leaves the cell blank.
TEST(MemoryLinksTest, ListTableShowsTheOtherSide) {
    FakeServer server;
    server.on("GET", "/memories/m1/relations", FakeReply::json(200, Json::parse(R"({"relations": [
        {"relation_type": "supports", "direction": "incoming", "source_title": "Source title",
         "source_memory_id": "s1", "reason": "why"},
        {"relation_type": "refines", "direction": "incoming", "source_memory_id": "s2"},
        {"relation_type": "x", "direction": "incoming", "source_title": null, "source_memory_id": "s3"},
        {"relation_type": "y", "target_memory_id": "t1", "source_memory_id": "s4"},
        {"relation_type": "z", "direction": "Incoming", "target_title": "Target", "source_title": "no"}
    ]})")));
    const auto run = run_link(server, {"list", "m1"});
    EXPECT_EQ(run.out,
              "┌───────────────────────────────────────────┐\n"
              "│ RELATION  DIRECTION  OTHER MEMORY  REASON │\n"
              "╞═══════════════════════════════════════════╡\n"
              "│ supports  incoming   Source title  why    │\n"
              "│ refines   incoming   s2                   │\n"
              "│ x         incoming                        │\n"
              "│ y         outgoing   t1                   │\n"
              "│ z         Incoming   Target               │\n"
              "└───────────────────────────────────────────┘\n");
    EXPECT_EQ(run.code, 0);
    // Fifteen characters reach exactly to the closing quote of `relations`, enough to show that
    // the reply's object is printed and not the table.
    EXPECT_EQ(run_link(server, {"-j", "list", "m1"}).out.substr(0, 15), "{\n  \"relations\"");
}

// A blank id never reaches a request path.
TEST(MemoryLinksTest, BlankIdsAreRefused) {
    // The message names the kind of id the verb takes: a memory for add and list, a relation for
    // update and delete. The ideographic space U+3000 counts as blank too.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"add", " ", "m2", "--type", "t"}, "Invalid Input: No memory ID provided\n"},
        {{"list", ""}, "Invalid Input: No memory ID provided\n"},
        {{"update", "\t", "--type", "t"}, "Invalid Input: No relation ID provided\n"},
        {{"delete", "\u3000"}, "Invalid Input: No relation ID provided\n"},
    };
    for (const auto& [args, err] : cases) {
        SCOPED_TRACE(args.front());
        FakeServer server;
        const auto run = run_link(server, args);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, err);
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(server.requests().empty());
    }
    FakeServer server;
    const auto json = run_link(server, {"--json", "delete", " "});
    EXPECT_EQ(json.out, "{\n  \"error\": \"invalid_input\",\n  \"message\": \"No relation ID provided\"\n}\n");
    EXPECT_EQ(json.code, 1);
}

// Even with --json, a failed request is reported as a plain line on stderr and stdout stays empty.
// A refused blank id differs: it prints a JSON object on stdout.
TEST(MemoryLinksTest, FailedRequestIsTheCommandsError) {
    FakeServer server;
    server.on("POST", "/memories/a/relations", FakeReply::json(409, {{"detail", "exists"}}));
    const auto run = run_link(server, {"--json", "add", "a", "b", "--type", "t"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: /memories/a/relations returned 409: exists\n");
    EXPECT_EQ(run.code, 1);
}

}  // namespace
}  // namespace tolv
