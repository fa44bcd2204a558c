// `ontology apply --file` in process: how the file is read, the PUT body, the two report lines, and
// the refusals that come before any request.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

// The reply carries no totals, so the counts the tests expect come from array lengths: two
// objectTypes entries and one linkTypes entry give "revision 5, 2 object types, 1 link types".
const Json kApplied = Json::parse(
    R"({"effective": {"revision": 5, "objectTypes": [{"key": "a"}, {"key": "b"}], "linkTypes": [{"key": "l"}]}})");

// The file name is fixed, so a test that holds several patches at once relies on each call getting
// a folder of its own.
std::string patch_file(const std::string& content) {
    const std::string path = test::make_temp_dir() + "/p.json";
    test::write_file(path, content);
    return path;
}

TEST(OntologyApplyTest, EnvelopeOrBarePatchIsSentUnchanged) {
    struct Case {
        std::string content;
        std::vector<std::string> options;
        std::string body;
        std::string form_line;  // "{path}" stands for the file's path
    };
    // Bodies are compared as text, so key order counts: zeta stays ahead of alpha. From the
    // envelope only the "ontology" value is sent and "note" is dropped. The first case also shows
    // that a Space ID goes out under the default global scope, and the last that an empty one
    // satisfies --scope space and is sent as "".
    const Case cases[] = {
        {R"({"ontology": {"openWorld": false, "objectTypes": [], "zeta": 1, "alpha": 2}, "note": "x"})",
         {"--space-id", "S1"},
         R"({"scope":"global","ontology":{"openWorld":false,"objectTypes":[],"zeta":1,"alpha":2},"spaceId":"S1"})",
         "Read {path} as an {\"ontology\": ...} envelope.\n"},
        {"{}", {}, R"({"scope":"global","ontology":{}})", "Read {path} as a bare ontology patch.\n"},
        {"  {\"linkTypes\": [{\"key\": \"k\"}]}\n\n", {"--scope", "space", "--space-id", ""},
         R"({"scope":"space","ontology":{"linkTypes":[{"key":"k"}]},"spaceId":""})",
         "Read {path} as a bare ontology patch.\n"},
    };
    for (const auto& c : cases) {
        const std::string path = patch_file(c.content);
        FakeServer server;
        server.on("PUT", "/settings/ontology", FakeReply::json(200, kApplied));
        std::vector<std::string> args = {"ontology", "apply", "--file", path};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto run = test::run_against(server, args);
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::string form_line = c.form_line;
        // The 6 is the length of "{path}". Each case must contain that marker, because replace
        // throws when find returns npos.
        form_line.replace(form_line.find("{path}"), 6, path);
        EXPECT_EQ(run.out, form_line + "Applied: revision 5, 2 object types, 1 link types.\n");
        const auto request = server.only_request();
        EXPECT_EQ(request.target, "/settings/ontology");
        EXPECT_EQ(request.body, c.body);
    }
}

// A missing or wrongly typed field counts as zero and does not fail the run. The float 2.0 is not
// taken as a revision, an object in objectTypes counts as 0 types, and a string in "effective"
// zeroes all three numbers.
TEST(OntologyApplyTest, AppliedLineDefaults) {
    const Json replies[] = {Json::object(), Json::parse(R"({"effective": {"revision": 2.0, "objectTypes": {}}})"),
                            Json::parse(R"({"effective": "x"})")};
    for (const auto& reply : replies) {
        FakeServer server;
        server.on("PUT", "/settings/ontology", FakeReply::json(200, reply));
        const auto run = test::run_against(server, {"ontology", "apply", "--file", patch_file("{}")});
        ASSERT_EQ(run.code, 0) << run.err;
        // The leading newline requires the line to follow the "Read ..." line, whose path differs
        // on each run and is not compared here.
        EXPECT_NE(run.out.find("\nApplied: revision 0, 0 object types, 0 link types.\n"), std::string::npos)
            << reply.dump();
    }
}

TEST(OntologyApplyTest, JsonPrintsOnlyTheReply) {
    FakeServer server;
    server.on("PUT", "/settings/ontology", FakeReply::json(200, kApplied));
    const auto run = test::run_against(server, {"--json", "ontology", "apply", "--file", patch_file("{}")});
    ASSERT_EQ(run.code, 0) << run.err;
    // Parsing the whole output also proves that no report line was printed around the reply, since
    // parse throws on extra text.
    EXPECT_EQ(Json::parse(run.out), kApplied);
    EXPECT_EQ(run.err, "");
}

TEST(OntologyApplyTest, RefusalsComeBeforeAnyRequest) {
    const std::string missing = test::make_temp_dir() + "/none.json";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The presence of the "ontology" key alone makes this an envelope; the objectTypes beside it
    // does not turn it back into a bare patch, so the null is refused.
    const std::string null_patch = patch_file(R"({"ontology": null, "objectTypes": []})");
    const std::string array = patch_file("[]");
    const std::string broken = patch_file("{\"ontology\": ");
    const std::string trailing = patch_file("{} {}");
    // The Space ID with a NUL is built with an explicit length of 2, because a string made from
    // the bare literal would end before the NUL and pass as "S".
    const Case cases[] = {
        // The scope is checked before the file is even read.
        {{"ontology", "apply", "--file", missing, "--scope", "space"}, "error: --scope space needs --space-id <id>\n"},
        {{"ontology", "apply", "--file", missing}, "error: reading " + missing + ": No such file or directory\n"},
        {{"ontology", "apply", "--file", null_patch},
         "error: the \"ontology\" key must hold an object (the ontology patch)\n"},
        {{"ontology", "apply", "--file", array},
         "error: the file must contain a JSON object: either an ontology patch or {\"ontology\": ...}\n"},
        {{"ontology", "apply", "--file", patch_file("{}"), "--space-id", std::string("S\0", 2)},
         "error: Space ID must not contain NUL characters\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        const auto run = test::run_against(server, c.args);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(server.requests().empty()) << c.err;
    }
    // These two stand apart because their messages end in the JSON parser's own text, so only the
    // start is compared. One file stops in the middle of a value, the other holds a second value
    // after a complete one.
    for (const auto& path : {broken, trailing}) {
        FakeServer server;
        const auto run = test::run_against(server, {"ontology", "apply", "--file", path});
        EXPECT_EQ(run.err.rfind("error: parsing " + path + " as JSON: ", 0), 0u) << run.err;
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(server.requests().empty());
    }
}

TEST(OntologyApplyTest, AFailedPutPrintsNothing) {
    FakeServer server;
    server.on("PUT", "/settings/ontology", FakeReply::json(422, {{"detail", "bad patch"}}));
    const auto run = test::run_against(server, {"ontology", "apply", "--file", patch_file("{}")});
    EXPECT_EQ(run.code, 1);
    // Empty output here means that even the "Read ..." line is held back until the PUT has
    // succeeded.
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("bad patch"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace tolv
