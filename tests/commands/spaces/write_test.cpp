// `spaces create` and `spaces update` in process against the fake server: the bodies with their keys
// in order, the share lookups before the write, the alias merge, and the written space found again.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/spaces/requests.h"
#include "commands/spaces/spaces.h"
#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::request_lines;
using test::run_against;

using Texts = std::vector<std::string>;

// Home is reached by name and b1 by its alias B as well as its name. The update tests also use
// this roster as the PATCH reply, where the entry h1 supplies the printed name Home.
const Json kWriteRoster = Json::parse(R"({"enabled": true, "spaces": [
    {"id": "h1", "name": "Home"}, {"id": "b1", "name": "Books", "aliases": ["B"]}]})");

TEST(SpacesCreateTest, SendsTheKeysInOrderWithNamesResolvedBeforeExactIds) {
    FakeServer server;
    server.on("GET", "/spaces", FakeReply::json(200, kWriteRoster));
    // The first entry matches the name typed, but --id dw was given, so the second must be picked.
    // Its different name makes the choice visible in the output.
    const Json reply = Json::parse(R"j({"enabled": true, "spaces": [
        {"id": "deep", "name": "Deep Work"}, {"id": "dw", "name": "Deep Work (stored)"}]})j");
    server.on("POST", "/spaces", FakeReply::json(201, reply));
    // The flags are given in mixed order, and sharing by name is interleaved with sharing by ID,
    // so the order in the body cannot come from the command line.
    const auto result =
        run_against(server, {"spaces", "create", "Deep Work", "--retrieval-mode", "all", "--share-with", "Home",
                             "--share-with-id", " x", "--icon", "i", "--share-with", "b", "--id", "dw", "--rules",
                             "R", "--description", "", "--share-with", "home"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "Created space: Deep Work (stored)\n");
    // There is one roster request per --share-with, three here, with no reuse between them, not
    // even for Home and home. All of them precede the write.
    EXPECT_EQ(request_lines(server),
              (Texts{"GET /spaces", "GET /spaces", "GET /spaces", "POST /spaces"}));
    // Names come first in the order given: Home gives h1, b gives b1 through its alias, and home
    // gives h1 again, since duplicates are kept. The exact ID " x" follows with its blank
    // untouched. The empty description is sent too, because the flag was given.
    EXPECT_EQ(server.requests().back().body,
              R"({"name":"Deep Work","id":"dw","description":"","icon":"i","instructions":"R",)"
              R"("sharedSpaceIds":["h1","b1","h1"," x"],"defaultRetrievalMode":"all"})");
}

TEST(SpacesCreateTest, FindsTheNewSpaceByLookupThenByExactName) {
    struct Case {
        const char* what;
        Texts args;
        Json reply;
        std::string out;
    };
    // The lookup uses the ID if one was given and otherwise the name, then tries the exact name.
    // In the second case w2 is not found and "Wor" is passed over for "Work". If nothing is found,
    // or the found space has no name, the line repeats the typed name as it stands, including the
    // trailing blank of "Work ".
    const std::vector<Case> cases = {
        {"name matched by key", {"spaces", "create", "work"}, Json::parse(R"({"spaces": [{"id": "w", "name": "Work"}]})"),
         "Created space: Work\n"},
        {"id not found, exact name", {"spaces", "create", "Work", "--id", "w2"},
         Json::parse(R"({"spaces": [{"id": "w", "name": "Wor"}, {"id": "w", "name": "Work", "n": 2}]})"),
         "Created space: Work\n"},
        {"nothing matches", {"spaces", "create", "Work ", "--id", "w2"},
         Json::parse(R"({"spaces": [{"id": "w", "name": "Other"}]})"), "Created space: Work \n"},
        {"found without a string name", {"spaces", "create", "Work"}, Json::parse(R"({"spaces": [{"id": "Work"}]})"),
         "Created space: Work\n"},
        {"an object without a roster", {"spaces", "create", "Work"}, Json::object(), "Created space: Work\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("POST", "/spaces", FakeReply::json(200, c.reply));
        const auto result = run_against(server, c.args);
        EXPECT_EQ(result.code, 0) << c.what << result.err;
        EXPECT_EQ(result.out, c.out) << c.what;
    }
    // The line names the Space as the user did when the reply names none: a 204 or a blank reply is
    // read as null, as the server may answer a create with nothing.
    for (const FakeReply& reply : {FakeReply::empty(204), FakeReply::empty(200), FakeReply::text(200, "null")}) {
        FakeServer blank;
        blank.on("POST", "/spaces", reply);
        const auto result = run_against(blank, {"spaces", "create", "Work"});
        EXPECT_EQ(result.code, 0) << reply.status << reply.body << result.err;
        EXPECT_EQ(result.out, "Created space: Work\n") << reply.status << reply.body;
    }
}

TEST(SpacesCreateTest, JsonCarriesTheFoundSpaceAndTheReplyRoster) {
    FakeServer server;
    server.on("POST", "/spaces", FakeReply::json(200, Json::object()));
    const auto bare = run_against(server, {"--json", "spaces", "create", "Work"});
    EXPECT_EQ(bare.code, 0);
    // The dump is compared as text, so the order of the keys is checked as well as their values.
    // From an empty reply the output still gets every key: space is null, enabled false and spaces
    // an empty array.
    EXPECT_EQ(Json::parse(bare.out).dump(), R"({"success":true,"space":null,"enabled":false,"spaces":[]})");
    // Options that were not given are left out of the body and not sent as null.
    EXPECT_EQ(server.only_request().body, R"({"name":"Work"})");

    FakeServer other;
    // enabled is passed on as it came, even as the text "yes", while members outside the fixed
    // set, such as more, are dropped.
    other.on("POST", "/spaces", FakeReply::json(200, Json::parse(R"({"enabled": "yes", "spaces": [
        {"id": "work", "key": "work", "name": "Work"}], "more": 1})")));
    const auto found = run_against(other, {"--json", "spaces", "create", "Work"});
    EXPECT_EQ(Json::parse(found.out).dump(),
              R"({"success":true,"space":{"id":"work","key":"work","name":"Work"},"enabled":"yes",)"
              R"("spaces":[{"id":"work","key":"work","name":"Work"}]})");
}

TEST(SpacesCreateTest, RefusalsComeBeforeTheWrite) {
    struct Case {
        const char* what;
        Texts args;
        std::string err;
        std::size_t requests;
    };
    // The request counts show the order of the checks. A NUL in --id is refused before any lookup.
    // One in --share-with-id is noticed only after Home was looked up, as names are resolved
    // before IDs. A blank name needs no roster to be refused, an unknown one does. The explicit
    // length 3 keeps the text after the NUL, which would otherwise end the string.
    const std::vector<Case> cases = {
        {"NUL in --id", {"spaces", "create", "W", "--id", std::string("a\0b", 3)},
         "error: Space ID must not contain NUL characters\n", 0},
        {"NUL in --share-with-id", {"spaces", "create", "W", "--share-with", "Home", "--share-with-id",
                                    std::string("a\0b", 3)},
         "error: Space ID must not contain NUL characters\n", 1},
        {"blank share name", {"spaces", "create", "W", "--share-with", " "},
         "error: --space requires a nonblank name or alias; use --space-id '' for the exact empty Space ID\n", 0},
        {"unknown share name", {"spaces", "create", "W", "--share-with", "Nope"},
         "error: Unknown Space name or alias: \"Nope\"\n", 1},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.allow_unused_replies();
        // There is no reply for a POST here, as none of these cases may get as far as the write.
        server.on("GET", "/spaces", FakeReply::json(200, kWriteRoster));
        const auto result = run_against(server, c.args);
        EXPECT_EQ(result.code, 1) << c.what;
        EXPECT_EQ(result.err, c.err) << c.what;
        EXPECT_EQ(server.requests().size(), c.requests) << c.what;
    }
    FakeServer server;
    server.on("POST", "/spaces", FakeReply::json(409, {{"detail", "Space exists"}}));
    const auto refused = run_against(server, {"spaces", "create", "W"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "error: /spaces returned 409: Space exists\n");
}

TEST(SpacesAliasMergeTest, KeepsCurrentThenAddsByMatchingKey) {
    struct Case {
        const char* what;
        Texts current, added, removed;
        bool clear;
        Texts merged;
    };
    // Aliases are compared by matching key, which ignores ASCII case and the amount of white
    // space, and the first spelling is the one kept. Removal applies to the current aliases only,
    // before the additions, so x survives being both added and removed. Clearing also comes first,
    // so "a" can be cleared and added again. An added alias is trimmed at its ends, but the double
    // blank inside "My  Alias" remains.
    const std::vector<Case> cases = {
        {"duplicates by key dropped", {"Foo", "foo", "Bar"}, {"baz"}, {}, false, {"Foo", "Bar", "baz"}},
        {"removal by key", {"Foo", "Deep Work", "x"}, {}, {"FOO", "deep  WORK"}, false, {"x"}},
        {"added and removed", {}, {"x"}, {"x"}, false, {"x"}},
        {"clear then add", {"a", "b"}, {"a"}, {}, true, {"a"}},
        {"clear alone", {"a"}, {}, {}, true, {}},
        {"added trimmed, inner blanks kept", {}, {"  My  Alias ", "my alias", " ", "MY ALIAS"}, {}, false,
         {"My  Alias"}},
        {"added already current", {"Foo"}, {"foo"}, {}, false, {"Foo"}},
        {"remove missing", {"Foo"}, {}, {"nope"}, false, {"Foo"}},
        {"blank current skipped", {" ", "A"}, {}, {}, false, {"A"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(merge_space_aliases(c.current, c.added, c.removed, c.clear), c.merged) << c.what;
    }
}

TEST(SpacesUpdateTest, PatchesTheMergedAliasesAfterReadingTheCurrentOnes) {
    FakeServer server;
    server.on("GET", "/capabilities", FakeReply::json(200, {{"service", "tolv-server"}}));
    // From the current list Foo is trimmed, 3 and "" are dropped, and foo goes as a duplicate of
    // Foo. "deep  WORK" then removes Deep Work, and the additions baz and the trimmed Foo2 follow,
    // which gives the body checked below.
    server.on("GET", "/spaces/s1",
              FakeReply::json(200, Json::parse(R"({"id": "s1", "aliases": [" Foo ", "Deep Work", 3, "", "foo"]})")));
    server.on("PATCH", "/spaces/s1",
              FakeReply::json(200, Json::parse(R"({"enabled": true, "spaces": [{"id": "s1", "name": "Research"}]})")));
    const auto result = run_against(server, {"spaces", "update", "--space-id", "s1", "--alias", "baz",
                                             "--remove-alias", "deep  WORK", "--alias", " Foo2 "});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "Updated space: Research\n");
    // The body carries the whole alias list and not a difference, so the current aliases have to
    // be read before the PATCH.
    EXPECT_EQ(request_lines(server), (Texts{"GET /capabilities", "GET /spaces/s1", "PATCH /spaces/s1"}));
    EXPECT_EQ(server.requests().back().body, R"({"aliases":["Foo","baz","Foo2"]})");
}

TEST(SpacesUpdateTest, BodyKeysInOrderAndSharesCleared) {
    struct Case {
        const char* what;
        Texts args;
        std::string body;
        Texts requests;
    };
    // In the first case one roster request resolves Home and the other resolves B. The space is
    // read although --clear-aliases discards its aliases, and the empty --name is sent as an empty
    // text. In the second, --clear-shared drops the share names before they are looked up, so the
    // unknown "Nope" causes neither a request nor an error. With no alias flag, the space is not
    // read either.
    const std::vector<Case> cases = {
        {"every key",
         {"spaces", "update", "Home", "--clear-aliases", "--retrieval-mode", "shared", "--share-with", "B",
          "--share-with-id", "z", "--rules", "r", "--icon", "i", "--description", "d", "--name", ""},
         R"({"name":"","description":"d","icon":"i","instructions":"r","sharedSpaceIds":["b1","z"],)"
         R"("defaultRetrievalMode":"shared","aliases":[]})",
         {"GET /spaces", "GET /spaces", "GET /capabilities", "GET /spaces/h1", "PATCH /spaces/h1"}},
        {"clear shared ignores names",
         {"spaces", "update", "--space-id", "h1", "--share-with", "Nope", "--clear-shared"},
         R"({"sharedSpaceIds":[]})",
         {"GET /capabilities", "PATCH /spaces/h1"}},
    };
    for (const auto& c : cases) {
        FakeServer server;
        // The second case needs neither the roster nor the current space.
        server.allow_unused_replies();
        server.on("GET", "/spaces", FakeReply::json(200, kWriteRoster));
        server.on("GET", "/capabilities", FakeReply::json(200, Json::object()));
        server.on("GET", "/spaces/h1", FakeReply::json(200, {{"aliases", {"old"}}}));
        server.on("PATCH", "/spaces/h1", FakeReply::json(200, kWriteRoster));
        const auto result = run_against(server, c.args);
        EXPECT_EQ(result.code, 0) << c.what << result.err;
        // The name comes from the entry h1 in the reply, which is why the first case prints Home
        // although it sent an empty name.
        EXPECT_EQ(result.out, "Updated space: Home\n") << c.what;
        EXPECT_EQ(request_lines(server), c.requests) << c.what;
        EXPECT_EQ(server.requests().back().body, c.body) << c.what;
    }
}

TEST(SpacesUpdateTest, FindsTheSpaceByIdThenByTheNewName) {
    struct Case {
        const char* what;
        Texts args;
        Json reply;
        std::string out;
    };
    // The reply is searched for the ID first. In the first case s1 is absent, so the new name is
    // tried by matching key, and the line shows the server's spelling "new". Without --name there
    // is nothing more to try, and the line falls back to the ID typed.
    const std::vector<Case> cases = {
        {"by new name", {"spaces", "update", "--space-id", "s1", "--name", "New"},
         Json::parse(R"({"spaces": [{"id": "s9", "name": "new"}]})"), "Updated space: new\n"},
        {"nothing", {"spaces", "update", "--space-id", "s1", "--icon", "x"},
         Json::parse(R"({"spaces": [{"id": "s9", "name": "new"}]})"), "Updated space: s1\n"},
        {"an object without a roster", {"spaces", "update", "--space-id", "s1", "--icon", "x"}, Json::object(),
         "Updated space: s1\n"},
        // The Space is named as the user named it when the reply names none.
        {"not an object", {"spaces", "update", "--space-id", "s1", "--icon", "x"}, Json::array(),
         "Updated space: s1\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("GET", "/capabilities", FakeReply::json(200, Json::object()));
        server.on("PATCH", "/spaces/s1", FakeReply::json(200, c.reply));
        const auto result = run_against(server, c.args);
        EXPECT_EQ(result.out, c.out) << c.what;
        EXPECT_EQ(result.code, 0) << c.what;
        // Even a reply that is no object is accepted in silence: no error text and exit code 0.
        EXPECT_EQ(result.err, "") << c.what;
    }
    FakeServer server;
    server.on("GET", "/capabilities", FakeReply::json(200, Json::object()));
    // The space is found by its ID and printed as the reply has it, without a made-up name. The
    // enabled member is missing, so it is reported as false.
    server.on("PATCH", "/spaces/s1", FakeReply::json(200, {{"spaces", {{{"id", "s1"}}}}}));
    const auto json = run_against(server, {"--json", "spaces", "update", "--space-id", "s1", "--icon", "x"});
    EXPECT_EQ(Json::parse(json.out).dump(),
              R"({"success":true,"space":{"id":"s1"},"enabled":false,"spaces":[{"id":"s1"}]})");
}

TEST(SpacesUpdateTest, NothingToChangeSendsNothingAndSucceeds) {
    FakeServer server;
    // One registered reply answers the lookups of all three runs below.
    server.on("GET", "/spaces", FakeReply::json(200, kWriteRoster));
    const auto text = run_against(server, {"spaces", "update", "home"});
    EXPECT_EQ(text.code, 0);
    EXPECT_EQ(text.out, "No updates specified\n");
    // The name is resolved even though there is nothing to change. This must be checked before the
    // later runs, which add their own requests to the same log.
    EXPECT_EQ(request_lines(server), (Texts{"GET /spaces"}));
    // With --json the result has an error member, yet the command still exits with 0, as the text
    // form does.
    const auto json = run_against(server, {"--json", "spaces", "update", "home"});
    EXPECT_EQ(json.code, 0);
    EXPECT_EQ(json.out, "{\n  \"error\": \"no_updates\",\n  \"message\": \"No updates specified\"\n}\n");
    // Because the lookup comes before the check for changes, an unknown name fails and is not
    // reported as "No updates specified".
    const auto unknown = run_against(server, {"spaces", "update", "Nope"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_EQ(unknown.err, "error: Unknown Space name or alias: \"Nope\"\n");
    EXPECT_EQ(unknown.out, "");
}

}  // namespace
}  // namespace tolv
