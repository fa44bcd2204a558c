// `ontology draft` in process against a streamed reply: the request, the report, the saved draft
// file, --apply, the plain reply and the ways the stream ends badly.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "commands/ontology/ontology.h"
#include "core/env.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

const char* const kChatPath = "/agent/ontology-builder/chat";
// In plain mode one such frame prints one progress line on stderr; with --json it prints nothing.
const Json kMining = {{"type", "mining"}};

// Good and odd values are mixed so that one report covers the lenient reading. The alias 2 is not
// a string and is skipped, the count 2.0 is not an integer and shows as 0, the third type has no
// usable key or name and leaves blank cells, and links with an empty or absent key are left out.
Json proposal() {
    Json value = Json::parse(R"({"type": "proposal", "reply": "Here is a draft.",
      "draft": {"objectTypes": [
          {"key": "antibody", "displayName": "Antibody", "aliases": ["mAb", 2, "Ab"]},
          {"key": "assay", "displayName": "Assay"},
          {"displayName": 7}],
        "linkTypes": [{"key": "binds"}, {"key": ""}, {"key": "measured_by"}, {}]},
      "preview": {"matchedCounts": {"antibody": 1, "assay": 2.0}, "unmatched": []}})");
    // Ten entries, t1 to t10, are more than the report lists: it stops after t8.
    for (int i = 1; i <= 10; ++i) {
        value["preview"]["unmatched"].push_back({{"type", "t" + std::to_string(i)}, {"count", i}});
    }
    return value;
}

// The expected text for proposal(). The type without a key still takes a row, and columns are
// padded to their widest cell, so a change to the values in proposal() may shift the whole table.
const std::string kReport =
    "Here is a draft.\n"
    "┌──────────────────────────────────────────────────┐\n"
    "│ TYPE      NAME      ALIASES  COVERS              │\n"
    "╞══════════════════════════════════════════════════╡\n"
    "│ antibody  Antibody  mAb, Ab  1 existing entities │\n"
    "│ assay     Assay              0 existing entities │\n"
    "│                              0 existing entities │\n"
    "└──────────────────────────────────────────────────┘\n"
    "Links: binds, measured_by\n"
    "Left outside the draft: t1 (1), t2 (2), t3 (3), t4 (4), t5 (5), t6 (6), t7 (7), t8 (8)\n";

// The path is worked out by the test from the folder and not read from the command's output, so a
// draft saved elsewhere is noticed.
struct DraftRun {
    std::string dir;
    std::string path;
    test::RunResult run;
};

// The command with TMPDIR a fresh folder.
DraftRun draft(FakeServer& server, std::vector<std::string> args, const std::string& dir = test::make_temp_dir()) {
    return {dir, dir + "/tolv-ontology-draft.json", test::run_against(server, args, {.env = {{"TMPDIR", dir}}})};
}

// Uses lstat so that a symbolic link counts as existing even when its target does not; stat would
// follow it and report nothing there.
bool exists(const std::string& path) {
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0;
}

TEST(OntologyDraftTest, TheProposalIsReportedAndSaved) {
    FakeServer server;
    // Two mining frames in a row give two identical progress lines, so repeats are not merged.
    server.on("POST", kChatPath, FakeReply::events({kMining, kMining, proposal()}));
    // The words are joined with single spaces and the outer blanks are dropped: " antibody",
    // "discovery" and "lab " become "antibody discovery lab" in the request body.
    const auto [dir, path, run] = draft(server, {"ontology", "draft", " antibody", "discovery", "lab "});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err,
              "Mining your graph for types, spellings, and examples...\n"
              "Mining your graph for types, spellings, and examples...\n");
    EXPECT_EQ(run.out, kReport +
                           "\n"
                           "Nothing was applied. Draft saved to " + path + "\n"
                           "Apply it with:\n"
                           "  tolv ontology apply --file " + path + "\n"
                           "Or re-run with --apply to accept the draft directly.\n");
    EXPECT_EQ(server.only_request().body, R"({"message":"antibody discovery lab","history":[]})");

    Json expected = Json::object();
    // The draft is saved as the server sent it, odd entries such as the alias 2 included, and
    // wrapped in the envelope that `ontology apply --file` reads.
    expected["ontology"] = proposal()["draft"];
    std::ostringstream pretty;
    write_pretty_json(pretty, expected);
    EXPECT_EQ(test::read_file(path), pretty.str());
    // The file ends at the closing brace, so the command must not add a newline after the JSON.
    EXPECT_NE(pretty.str().back(), '\n');
    struct stat info{};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions, which must let the owner alone
    // read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(OntologyDraftTest, ALinkPlantedAtTheDraftPathIsReplacedNotFollowed) {
    const std::string dir = test::make_temp_dir();
    const std::string target = dir + "/elsewhere.txt";
    test::write_file(target, "keep me");
    // The link leads to a file with known content, so a write that went through it would change
    // "keep me".
    ASSERT_EQ(::symlink(target.c_str(), (dir + "/tolv-ontology-draft.json").c_str()), 0);
    FakeServer server;
    server.on("POST", kChatPath, FakeReply::events({{{"type", "proposal"}}}));
    const auto [unused, path, run] = draft(server, {"ontology", "draft", "lab"}, dir);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(test::read_file(target), "keep me");
    struct stat info{};
    // lstat looks at the entry itself. With stat this check would pass even if the link were still
    // there, because its target is a regular file as well.
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // A proposal without a draft saves null, which `ontology apply` refuses.
    EXPECT_EQ(test::read_file(path), "{\n  \"ontology\": null\n}");
}

TEST(OntologyDraftTest, ApplySendsTheDraftToTheGlobalOntology) {
    const Json applied = Json::parse(R"({"effective": {"revision": 3, "objectTypes": [{}, {}], "linkTypes": []}})");
    // Both output modes must send the same PUT; only what is printed differs. With --json the
    // proposal is not printed, so the output stays one JSON document: the reply to the PUT.
    for (const bool json : {false, true}) {
        FakeServer server;
        server.on("POST", kChatPath, FakeReply::events({kMining, proposal()}));
        server.on("PUT", "/settings/ontology", FakeReply::json(200, applied));
        std::vector<std::string> args = {"ontology", "draft", "lab", "--apply"};
        if (json) {
            args.insert(args.begin(), "--json");
        }
        const auto [dir, path, run] = draft(server, args);
        ASSERT_EQ(run.code, 0) << run.err;
        if (json) {
            EXPECT_EQ(Json::parse(run.out), applied);
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.out, kReport + "Applied: revision 3, 2 object types, 0 link types.\n");
        }
        // The chat POST is recorded too, so the requests are filtered before counting.
        const auto puts = server.requests_to("PUT", "/settings/ontology");
        ASSERT_EQ(puts.size(), 1u);
        Json expected_body = Json::object();
        expected_body["scope"] = "global";
        expected_body["ontology"] = proposal()["draft"];
        // Comparing the dumped text makes key order part of the check: scope first, then the draft
        // with its keys in the order the builder sent them.
        EXPECT_EQ(puts[0].body, expected_body.dump());
        // A draft that was applied directly is not saved as well.
        EXPECT_FALSE(exists(path));
    }
}

// A proposal that holds no draft gives nothing to apply: null is never sent over the global ontology.
TEST(OntologyDraftTest, ApplyOfAProposalWithoutADraftSendsNothing) {
    // An absent draft and an explicit null must end the same way.
    const Json proposals[] = {
        Json::parse(R"({"type": "proposal", "reply": "Here is a draft."})"),
        Json::parse(R"({"type": "proposal", "reply": "Here is a draft.", "draft": null})"),
    };
    for (const Json& frame : proposals) {
        for (const bool json : {false, true}) {
            FakeServer server;
            server.on("POST", kChatPath, FakeReply::events({kMining, frame}));
            std::vector<std::string> args = {"ontology", "draft", "lab", "--apply"};
            if (json) {
                args.insert(args.begin(), "--json");
            }
            const auto [dir, path, run] = draft(server, args);
            EXPECT_EQ(run.code, 1) << frame.dump();
            // Nothing is printed, not even the reply text that came with the proposal, so the
            // check for a draft has to come before the report.
            EXPECT_EQ(run.out, "") << frame.dump();
            // Only the end is compared, because in plain mode the mining progress line stands
            // before the error.
            EXPECT_TRUE(run.err.ends_with("error: the proposal holds no draft: nothing was applied\n")) << run.err;
            // The single request is the chat itself, which shows that no PUT followed.
            EXPECT_EQ(server.requests().size(), 1u) << frame.dump();
            EXPECT_FALSE(exists(path)) << frame.dump();
        }
    }
}

TEST(OntologyDraftTest, JsonWithoutApplyPrintsTheProposalAndLeavesTheFileAlone) {
    const std::string dir = test::make_temp_dir();
    // A draft from an earlier run stands at the usual path, so an unwanted save would overwrite
    // "earlier".
    test::write_file(dir + "/tolv-ontology-draft.json", "earlier");
    FakeServer server;
    server.on("POST", kChatPath, FakeReply::events({kMining, proposal()}));
    const auto [unused, path, run] = draft(server, {"--json", "ontology", "draft", "lab"}, dir);
    ASSERT_EQ(run.code, 0) << run.err;
    // Parsing drops the layout and dumping again keeps the key order, so the proposal must come
    // out with its fields in the order they arrived.
    EXPECT_EQ(Json::parse(run.out).dump(), proposal().dump());
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(test::read_file(path), "earlier");
}

// A message frame is a question back and not a failure: the run exits with 0, saves nothing and,
// even with --apply, sends no PUT. With --json the frame itself is printed, indented by two
// spaces.
TEST(OntologyDraftTest, APlainReplyAsksForAFullerSentence) {
    const std::vector<Json> frames = {{{"type", "message"}, {"reply", "Which assays?"}}};
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"ontology", "draft", "say \"lab\"", "--apply"},
         "Which assays?\n\nAnswer by re-running with a fuller sentence:\n"
         "  tolv ontology draft \"say \"lab\", plus your answer\"\n"},
        {{"--json", "ontology", "draft", "lab", "--apply"}, "{\n  \"type\": \"message\",\n  \"reply\": \"Which assays?\"\n}\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("POST", kChatPath, FakeReply::events(frames));
        const auto [dir, path, run] = draft(server, c.args);
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(server.requests().size(), 1u);
        EXPECT_FALSE(exists(path));
    }
}

TEST(OntologyDraftTest, FailuresOfTheStream) {
    struct Case {
        std::string what;
        std::vector<Json> frames;
        std::string err;
    };
    // An error frame fails the run whether it comes before or after the proposal, so the stream
    // has to be read to its end before anything is applied. In the third case the later reply, the
    // number 1, replaces "x" and is not a string, so no reply is left.
    const Case cases[] = {
        {"an error frame before the proposal",
         {{{"type", "error"}, {"message", "builder down"}}, proposal()},
         "error: builder down\n"},
        {"an error frame after the proposal", {proposal(), {{"type", "error"}, {"message", "late"}}}, "error: late\n"},
        {"a reply cleared by a later one",
         {{{"type", "message"}, {"reply", "x"}}, {{"type", "message"}, {"reply", 1}}},
         "error: ontology draft stream ended without a reply\n"},
        {"nothing at all", {kMining}, "error: ontology draft stream ended without a reply\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("POST", kChatPath, FakeReply::events(c.frames));
        // Running with --apply makes the request count meaningful: acting on the proposal too
        // early would add a PUT to the one POST.
        const auto [dir, path, run] = draft(server, {"ontology", "draft", "lab", "--apply"});
        EXPECT_EQ(run.code, 1) << c.what;
        // Cuts off progress lines, which only the last case has. If no error was printed, find
        // returns npos and substr throws, which still fails the test.
        EXPECT_EQ(run.err.substr(run.err.find("error:")), c.err) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_EQ(server.requests().size(), 1u) << c.what;
        EXPECT_FALSE(exists(path)) << c.what;
    }
}

// The last error frame decides, not the first. The one without a message wipes out "x", so the run
// goes on to save the proposal as if no error had come.
TEST(OntologyDraftTest, ALaterErrorFrameWithoutMessageClearsTheEarlierOne) {
    FakeServer server;
    server.on("POST", kChatPath,
              FakeReply::events({{{"type", "error"}, {"message", "x"}}, {{"type", "error"}}, proposal()}));
    const auto [dir, path, run] = draft(server, {"ontology", "draft", "lab"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(exists(path));
}

TEST(OntologyDraftTest, RefusalsAndBrokenStreams) {
    FakeServer quiet;
    // A blank word and an empty one pass the grammar but leave no sentence once joined and
    // trimmed, so the command refuses before it contacts the server.
    const auto blank = draft(quiet, {"ontology", "draft", " ", ""}).run;
    EXPECT_EQ(blank.err,
              "error: say one sentence about your work, e.g. tolv ontology draft \"antibody discovery lab\"\n");
    EXPECT_EQ(blank.code, 1);
    EXPECT_TRUE(quiet.requests().empty());

    FakeReply not_json;
    // The blank line completes the event, so the frame is delivered and fails in the JSON parser,
    // not in the transfer.
    not_json.chunks = {"data: {\"type\": \n\n"};
    // The proposal arrives whole, but the transfer then breaks off. The run must still fail, since
    // a later frame, such as an error, could have been lost.
    FakeReply cut = FakeReply::events({kMining, proposal()});
    cut.cut_off = true;
    const std::pair<FakeReply, std::string> broken[] = {
        {not_json, "error: parsing ontology draft frame: "},
        {cut, "error: reading ontology draft stream: transfer closed with outstanding read data remaining\n"},
    };
    for (const auto& [reply, err] : broken) {
        FakeServer server;
        server.on("POST", kChatPath, reply);
        const auto [dir, path, run] = draft(server, {"--json", "ontology", "draft", "lab"});
        EXPECT_EQ(run.code, 1);
        // The error can be expected at position 0 because --json keeps the mining progress line
        // off stderr.
        EXPECT_EQ(run.err.rfind(err, 0), 0u) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(OntologyDraftTest, AnUnwritableDraftFailsAfterTheReport) {
    FakeServer server;
    server.on("POST", kChatPath, FakeReply::events({proposal()}));
    // The parent folder exists but "missing" is not created, so opening the draft for writing
    // fails.
    const std::string dir = test::make_temp_dir() + "/missing";
    const auto run = test::run_against(server, {"ontology", "draft", "lab"}, {.env = {{"TMPDIR", dir}}});
    EXPECT_EQ(run.code, 1);
    // The report is printed before the save, so the user still sees the draft when the write
    // fails; the exit code carries the failure.
    EXPECT_EQ(run.out, kReport);
    EXPECT_EQ(run.err, "error: writing " + dir + "/tolv-ontology-draft.json: No such file or directory\n");
}

TEST(OntologyDraftTest, TheDraftGoesToTheTemporaryFolder) {
    // An unset and an empty TMPDIR both fall back to /tmp. A trailing slash is not doubled:
    // "/var/tmp/" gives "/var/tmp/tolv-ontology-draft.json".
    const std::pair<MapEnv, std::string> cases[] = {
        {MapEnv{}, "/tmp/tolv-ontology-draft.json"},
        {MapEnv{{"TMPDIR", ""}}, "/tmp/tolv-ontology-draft.json"},
        {MapEnv{{"TMPDIR", "/var/tmp/"}}, "/var/tmp/tolv-ontology-draft.json"},
        {MapEnv{{"TMPDIR", "/x y"}}, "/x y/tolv-ontology-draft.json"},
    };
    for (const auto& [env, path] : cases) {
        EXPECT_EQ(ontology_draft_path(env), path);
    }
}

// Every user's draft has one name in the shared temporary folder: one that another user saved there is
// theirs, and is left as it is. The run says so, and how to draft anyway, before the server works on
// it; a draft that another user saved while the server worked is met before the write.
TEST(OntologyDraftTest, ADraftOfAnotherUserIsLeftWithTheWayToDraftAnyway) {
    // Changing the owner of a file to another user needs root, so without it the test is skipped
    // and not failed.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to hand a draft to another user";
    }
    const std::string theirs = "{\"ontology\": \"theirs\"}";
    // The suggested command repeats the user's words joined and quoted, here 'antibody lab', so
    // both runs below must use those two words.
    const auto refusal = [](const std::string& path) {
        return "error: writing " + path +
               ": it belongs to another user (nobody); not replacing their draft. To draft anyway, set TMPDIR to a "
               "folder of your own, such as your home: TMPDIR=~ tolv ontology draft 'antibody lab'\n";
    };
    const auto shared_folder = [] {
        const std::string dir = test::make_temp_dir();
        // Mode 01777 copies the usual shared temporary folder: anyone may create files in it, and
        // the sticky bit limits who may remove or rename them.
        EXPECT_EQ(::chmod(dir.c_str(), 01777), 0);
        return dir;
    };
    const auto plant = [&](const std::string& path) {
        test::write_file(path, theirs);
        // The number 65534 must belong to the account called nobody, because the expected message
        // gives the owner by name.
        EXPECT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    };
    {
        FakeServer server;
        const std::string dir = shared_folder();
        plant(dir + "/tolv-ontology-draft.json");
        const auto [_, path, run] = draft(server, {"ontology", "draft", "antibody", "lab"}, dir);
        EXPECT_EQ(run.err, refusal(path));
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.code, 1);
        // The owner is checked before the chat starts, so the user does not wait for a draft that
        // could not be saved.
        EXPECT_TRUE(server.requests().empty());
        EXPECT_EQ(test::read_file(path), theirs);
    }
    FakeServer server;
    const std::string dir = shared_folder();
    // The folder is empty when the command starts, so the early check passes. The file appears
    // while the request is being answered, which leaves only the check before the write to catch
    // it.
    server.on_each("POST", kChatPath, [&](const test::RecordedRequest&) {
        plant(dir + "/tolv-ontology-draft.json");
        return FakeReply::events({proposal()});
    });
    const auto [_, path, run] = draft(server, {"ontology", "draft", "antibody", "lab"}, dir);
    EXPECT_EQ(run.err, refusal(path));
    // Unlike the first run, the report is printed, because the proposal had arrived before the
    // other user's file was met.
    EXPECT_EQ(run.out, kReport);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(test::read_file(path), theirs);
}

}  // namespace
}  // namespace tolv
