// `skills create`, `import` and `enroll` in process against the fake memory server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/skills/skill_requests.h"
#include "fake_server/run_against.h"
#include "support/memory_file_system.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::methods_and_targets;
using test::run_against;
using test::run_with_files;
using test::script_feature;
using Texts = std::vector<std::string>;

// The closing part of the confirmation refusals in these tests. It begins with two spaces because
// it is appended directly to the sentence that names the action.
const std::string kAuthoringRemedy =
    "  This changes your skills and expects a human to confirm; re-run with --yes if you intend this.";


// Two requests in a fixed order: the skill is authored first, because the compile trigger needs
// the id from that reply.
TEST(SkillsCreateTest, AuthorsThenQueuesTheCompile) {
    FakeServer server;
    server.on("POST", "/skills/author", FakeReply::json(200, {{"id", "sk 7"}, {"name", "Deploy"}}));
    server.on("POST", "/agent/trigger/skill-compile", FakeReply::json(200, Json::object()));
    const auto run = run_against(server, {"skills", "create", "--name", "Deploy", "--memory", "m1", "--memory", "m2",
                                          "--thread", "t1", "--yes"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Authored skill: Deploy (sk 7)\nDrafting in the background. Review when ready: tolv skills "
                       "show sk 7\n");
    // The id "sk 7" contains a space on purpose: it must be percent-encoded in the query string,
    // yet appear unchanged in the text for the user.
    EXPECT_EQ(methods_and_targets(server),
              (Texts{"POST /skills/author", "POST /agent/trigger/skill-compile?skill_id=sk%207"}));
    // Options that were not given are still sent, the note as null and the sources as an empty
    // list, so the body has the same keys on each call.
    EXPECT_EQ(server.requests()[0].body,
              R"({"name":"Deploy","note":null,"memory_ids":["m1","m2"],"thread_ids":["t1"],"source_ids":[]})");
    EXPECT_EQ(server.requests()[1].body, "{}");
}

TEST(SkillsCreateTest, AFailedCompileTriggerDoesNotFailTheCommand) {
    FakeServer server;
    // The reply has no name, so the printed "Deploy" can only come from the command line.
    server.on("POST", "/skills/author", FakeReply::json(200, {{"id", "sk7"}}));
    server.on("POST", "/agent/trigger/skill-compile", FakeReply::json(503, {{"detail", "agent off"}}));
    const auto run = run_against(server, {"skills", "create", "--name", "Deploy", "--yes"});
    // The skill already exists once the first request succeeds, so a 503 from the trigger changes
    // the closing text but neither the exit code nor stderr.
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "Authored skill: Deploy (sk7)\nAuthored, but the compile step couldn't be queued (the "
                       "Kdiredava Agent may be off). It compiles on the next run.\n");
    // Uses the same server again: the replies scripted above serve this second run too.
    const auto json = run_against(server, {"skills", "create", "--name", "Deploy", "--note", "n", "-y", "--json"});
    EXPECT_EQ(json.code, 0) << json.err;
    // JSON output passes the server's skill object through without adding the missing name, and
    // reports the failed trigger as compile_queued false.
    EXPECT_EQ(json.out, "{\n  \"skill\": {\n    \"id\": \"sk7\"\n  },\n  \"compile_queued\": false\n}\n");
}

// The question comes before the first request, so an unconfirmed create leaves the server
// untouched and ends with exit code 1.
TEST(SkillsCreateTest, WithoutYesNothingIsSent) {
    FakeServer server;
    const auto run = run_against(server, {"skills", "create", "--name", "Deploy"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "Human confirmation required: Add a new skill Deploy to your collection (it lands as a draft "
                       "for review)." + kAuthoringRemedy + "\n");
    EXPECT_TRUE(server.requests().empty());
}

TEST(SkillsImportTest, CapabilityFirstThenConfirmationThenTheReport) {
    FakeServer lacking;
    // The refusal comes although --yes is given: a feature the server reports as off stops the
    // command after the capability question.
    script_feature(lacking, "skill_url_import", false);
    const auto refused = run_against(lacking, {"skills", "import", "https://x/y", "--yes"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "error: skill_url_import is not available on this deployment yet\n");
    EXPECT_EQ(methods_and_targets(lacking), Texts{"GET /capabilities"});

    FakeServer server;
    script_feature(server, "skill_url_import", true);
    const auto unconfirmed = run_against(server, {"skills", "import", "https://x/y"});
    // Here the feature is available, so the run gets as far as the confirmation and stops there.
    EXPECT_EQ(unconfirmed.err, "Human confirmation required: Import a skill from https://x/y into your collection "
                               "(lands as a draft for review)." + kAuthoringRemedy + "\n");
    server.on("POST", "/agent/skill-builder/import",
              FakeReply::json(200, {{"duplicate", false}, {"matched", true}, {"skill", {{"id", "s3"}, {"name", "N"}}}}));
    const auto run = run_against(server, {"skills", "import", "https://x/y", "--yes", "--force"});
    EXPECT_EQ(run.code, 0) << run.err;
    // The text follows the server's reply, not the flag: a matched skill is reported as existing
    // even though this line already has --force.
    EXPECT_EQ(run.out, "Looks like an existing skill: N (s3). Re-run with --force to import anyway.\n");
    EXPECT_EQ(server.requests().back().body, R"({"url":"https://x/y","force":true})");
    // The list covers both runs on this server. The unconfirmed one left just its capability
    // question, and the confirmed one asked again before the import.
    EXPECT_EQ(methods_and_targets(server), (Texts{"GET /capabilities", "GET /capabilities", "POST /agent/skill-builder/import"}));
}

// Shows how the title and id are picked out of replies of uneven shape, and that a report is still
// printed when they are missing.
TEST(SkillsImportTest, ImportReport) {
    struct Case {
        Json reply;
        std::string text;
    };
    // Builds the full success text for a title and id, so each row states just the two values that
    // vary.
    const auto imported = [](const std::string& title, const std::string& id) {
        return "Imported skill: " + title + " (" + id + ")\nReview it: tolv skills show " + id +
               "   Then publish: tolv skills activate " + id + "\nView all drafts: tolv skills list --stage draft\n";
    };
    // Values inside "skill" come first, with the top level as fallback. "skill" as plain text is
    // ignored, giving T and top. A field that is present but unusable does not fall back: the id 5
    // prints as nothing although a top-level id exists, and a null name gives the word "skill"
    // although a title is there. An id absent from "skill" is taken from the top level. A
    // "duplicate" that is the string "true" does not count as a duplicate.
    const std::vector<Case> cases = {
        {Json::object(), imported("skill", "")},
        {{{"skill", "text"}, {"id", "top"}, {"title", "T"}}, imported("T", "top")},
        {{{"skill", {{"id", 5}}}, {"id", "top"}}, imported("skill", "")},
        {{{"skill", {{"name", nullptr}, {"title", "T"}}}, {"id", "top"}}, imported("skill", "top")},
        {{{"duplicate", "true"}, {"name", "N"}, {"id", "i"}}, imported("N", "i")},
    };
    for (const auto& c : cases) {
        FakeServer server;
        // This capabilities reply doesn't mention the import feature at all, and the import still
        // goes ahead. A feature has to be reported as off to block the command.
        server.on("GET", "/capabilities", FakeReply::json(200, {{"service", "tolv-server"}}));
        server.on("POST", "/agent/skill-builder/import", FakeReply::json(200, c.reply));
        const auto run = run_against(server, {"skills", "import", "u", "-y"});
        EXPECT_EQ(run.out, c.text) << c.reply.dump();
    }
}

TEST(SkillsEnrollTest, ListsDiscoveredSkills) {
    FakeServer server;
    script_feature(server, "skill_local_discovery", true);
    // The second entry has a number for its name and nothing else. It must not break the listing,
    // and comes out as a line with two spaces.
    server.on("GET", "/agent/skill-builder/discover-importable", FakeReply::json(200, Json::parse(R"({"skills": [
        {"name": "A", "host_name": "Tool", "path": "/p/a"}, {"name": 3}]})")));
    // A second reply for the same route is queued behind the first, so the first run below lists
    // skills and the second gets a reply without a "skills" key.
    server.on("GET", "/agent/skill-builder/discover-importable", FakeReply::json(200, Json::object()));
    EXPECT_EQ(run_against(server, {"skills", "enroll"}).out,
              "A  Tool\n  /p/a\n  \nImport one: tolv skills enroll <path>\nImport all: tolv skills enroll --all --yes\n");
    EXPECT_EQ(run_against(server, {"skills", "enroll"}).out,
              "No hand-written skills found in your tools' dirs. (Local-only; run on the machine where the tool "
              "lives.)\n");
}

// Three skills are discovered and one is enrolled: A succeeds, B has no path and C is refused by
// the server. One failure must not stop the entries after it.
TEST(SkillsEnrollTest, AllEnrolsEachEntryAndReportsFailures) {
    const Json discovered = Json::parse(R"({"skills": [
        {"name": "A", "path": "/p/a"}, {"name": "B"}, {"name": "C", "path": "/p/c"}]})");
    for (const bool json : {false, true}) {
        FakeServer server;
        script_feature(server, "skill_local_discovery", true);
        server.on("GET", "/agent/skill-builder/discover-importable", FakeReply::json(200, discovered));
        // The two import replies are used in order, 200 for A and then 500 for C. B takes none,
        // because without a path there is nothing to send.
        server.on("POST", "/agent/skill-builder/import", FakeReply::json(200, {{"id", "s1"}}));
        server.on("POST", "/agent/skill-builder/import", FakeReply::json(500, {{"detail", "boom"}}));
        Texts args = {"skills", "enroll", "--all", "--yes", "--no-take-ownership"};
        if (json) {
            args.push_back("--json");
        }
        const auto run = run_against(server, args);
        EXPECT_EQ(run.code, 1);
        const auto requests = server.requests();
        // Four requests in all: the capability question, the discovery, and one import each for A
        // and C.
        ASSERT_EQ(requests.size(), 4u);
        EXPECT_EQ(requests[2].body, R"({"path":"/p/a","take_ownership":false})");
        EXPECT_EQ(requests[3].body, R"({"path":"/p/c","take_ownership":false})");
        if (!json) {
            EXPECT_EQ(run.out, "Enrolled: A\nEnrolled 1 of 3 skills as drafts.\nReview drafts: tolv skills list "
                               "--stage draft\n");
            // 22 is the length of the expected opening. The rest of that line comes from the error
            // text, so just the server's detail is looked for in it.
            EXPECT_EQ(run.err.substr(0, 22), "Couldn't enroll /p/c: ") << run.err;
            EXPECT_NE(run.err.find("boom"), std::string::npos) << run.err;
            // The total counts B as well, which gives 2 although a single import request failed.
            EXPECT_EQ(run.err.substr(run.err.find("\nerror: ")), "\nerror: 2 skill(s) could not be enrolled\n");
        } else {
            // With --json the failures are part of the summary on stdout, and stderr holds just
            // the closing error line. Imported entries are the server's replies as received.
            const Json summary = Json::parse(run.out);
            EXPECT_EQ(summary["requested"], 3);
            EXPECT_EQ(summary["imported"], Json::parse(R"([{"id": "s1"}])"));
            ASSERT_EQ(summary["failed"].size(), 2u);
            // Failures are listed in discovery order, so B comes first, with a null path and a
            // reason of its own.
            EXPECT_EQ(summary["failed"][0], Json::parse(R"({"path": null, "error": "missing discovery path"})"));
            EXPECT_EQ(summary["failed"][1]["path"], "/p/c");
            EXPECT_EQ(run.err, "error: 2 skill(s) could not be enrolled\n");
        }
    }
}

// With nothing to enroll there is nothing to confirm, so --all succeeds without --yes. The JSON
// form keeps the same keys with zero and empty lists.
TEST(SkillsEnrollTest, AllWithNothingDiscoveredNeedsNoYes) {
    FakeServer server;
    script_feature(server, "skill_local_discovery", true);
    server.on("GET", "/agent/skill-builder/discover-importable", FakeReply::json(200, {{"skills", Json::array()}}));
    EXPECT_EQ(run_against(server, {"skills", "enroll", "--all"}).out, "No unmanaged skills found to enroll.\n");
    EXPECT_EQ(run_against(server, {"skills", "enroll", "--all", "--json"}).out,
              "{\n  \"requested\": 0,\n  \"imported\": [],\n  \"failed\": []\n}\n");
}

// The discovery has to run before the question, because the question states how many skills would
// be enrolled. Without --yes no import follows.
TEST(SkillsEnrollTest, AllAsksForYesNamingTheCount) {
    FakeServer server;
    script_feature(server, "skill_local_discovery", true);
    server.on("GET", "/agent/skill-builder/discover-importable",
              FakeReply::json(200, Json::parse(R"({"skills": [{"path": "/a"}, {"path": "/b"}]})")));
    const auto run = run_against(server, {"skills", "enroll", "--all"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "Human confirmation required: Enroll all 2 discovered unmanaged skills into your collection "
                       "as drafts." + kAuthoringRemedy + "\n");
    EXPECT_EQ(methods_and_targets(server), (Texts{"GET /capabilities", "GET /agent/skill-builder/discover-importable"}));
}

TEST(SkillsEnrollTest, AFolderIsUploadedAsABundle) {
    test::MemoryFileSystem fs;
    fs.set_current_dir("/home/me");
    // SKILL.md is the one file here that belongs in the bundle. The .env file, the .git folder and
    // node_modules are there to be left out.
    fs.add_file("/home/me/myskill/SKILL.md", "hi");
    fs.add_file("/home/me/myskill/.env", "KEY=1");
    fs.add_file("/home/me/myskill/.git/config", "x");
    fs.add_file("/home/me/myskill/node_modules/x.js", "x");
    FakeServer server;
    script_feature(server, "skill_bundle_import", true);
    server.on("POST", "/agent/skill-builder/import", FakeReply::json(200, {{"skill", {{"id", "s9"}, {"name", "My"}}}}));
    const auto run = run_with_files(server, {"skills", "enroll", "./myskill", "--yes"}, fs);
    EXPECT_EQ(run.code, 0) << run.err;
    // File contents travel base64-encoded under their path relative to the skill folder. Ownership
    // is not taken, although the command line has no --no-take-ownership.
    EXPECT_EQ(server.requests().back().body, R"({"files":{"SKILL.md":"aGk="},"take_ownership":false})");
    // The last line repeats the folder as it was typed, not the absolute path it resolves to.
    EXPECT_EQ(run.out, "Imported skill: My (s9)\nReview it: tolv skills show s9   Then publish: tolv skills activate "
                       "s9\nView all drafts: tolv skills list --stage draft\nOriginal files remain at ./myskill.\n");
}

// Something swaps an entry of the folder for a link to a file outside it between the listing and the
// read: the entry is passed over, as a link out of the skill is, and the outside file's bytes never
// leave.
TEST(SkillsEnrollTest, AnEntrySwappedForALinkAfterTheListingIsPassedOver) {
    test::MemoryFileSystem fs;
    fs.set_current_dir("/home/me");
    fs.add_file("/home/me/myskill/SKILL.md", "hi");
    fs.add_file("/home/me/myskill/notes.md", "mine");
    fs.add_file("/home/me/.ssh/id_rsa", "PRIVATE KEY");
    bool swapped = false;
    // The hook runs just before a path is opened, which is after the folder has been listed. The
    // flag limits the swap to one time.
    fs.before_open([&](const std::string& path) {
        if (path == "/home/me/myskill/notes.md" && !swapped) {
            swapped = true;
            fs.remove(path);
            fs.make_symlink("/home/me/.ssh/id_rsa", path);
        }
    });
    FakeServer server;
    script_feature(server, "skill_bundle_import", true);
    server.on("POST", "/agent/skill-builder/import", FakeReply::json(200, {{"skill", {{"id", "s9"}, {"name", "My"}}}}));
    const auto run = run_with_files(server, {"skills", "enroll", "./myskill", "--yes"}, fs);
    EXPECT_EQ(run.code, 0) << run.err;
    // Without this check the test could pass with the swap never having happened, for instance if
    // the file were opened under another spelling of its path.
    EXPECT_TRUE(swapped);
    EXPECT_EQ(server.requests().back().body, R"({"files":{"SKILL.md":"aGk="},"take_ownership":false})");
    for (const auto& request : server.requests()) {
        // The request carries file contents in base64, so the search uses the encoded form of the
        // outside file's text. The trailing padding is left off so that it can't hide a match.
        EXPECT_EQ(request.body.find("UFJJVkFURSBLRVk"), std::string::npos) << request.body;
    }
}

// Something swaps a folder of the skill for a link between the listing and the walk into it (or, once
// the walk is inside, swaps the folder above it): a link is judged as links are where it is met, and
// what is read inside a folder is read from the folder that was entered. The outside folder holds
// files of the same names, so a read through the link would show.
TEST(SkillsEnrollTest, AFolderSwappedForALinkIsEnteredOnlyAsTheLinkItIsNow) {
    struct Case {
        std::string name;
        std::string swapped_at;  // the folder whose entering sets the swap off
        std::string link_target;
        std::string files;       // the request's "files"
    };
    // In the first two rows the whole `sub` folder disappears from the bundle, and the relative
    // target counts from the folder that holds the link. In the third, the link leads to `zeta`,
    // whose file is sent once, under `sub`, the name met first. In the last, `sub` has already
    // been entered when the swap happens at `inner`, so its original files are still sent under
    // their original names.
    const std::vector<Case> cases = {
        {"a link leading out of the skill is passed over", "/home/me/myskill/sub", "/home/me/.ssh",
         R"({"SKILL.md":"aGk=","zeta/z.md":"emV0YQ=="})"},
        {"a relative link leading out is passed over", "/home/me/myskill/sub", "../.ssh",
         R"({"SKILL.md":"aGk=","zeta/z.md":"emV0YQ=="})"},
        {"a link staying inside is followed", "/home/me/myskill/sub", "/home/me/myskill/zeta",
         R"({"SKILL.md":"aGk=","sub/z.md":"emV0YQ=="})"},
        {"the folder entered is read wherever it was moved", "/home/me/myskill/sub/inner", "/home/me/.ssh",
         R"({"SKILL.md":"aGk=","sub/inner/a.md":"YQ==","sub/z.md":"bWluZQ==","zeta/z.md":"emV0YQ=="})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The swap changes the file system, so each case builds its own, along with its own
        // server.
        test::MemoryFileSystem fs;
        fs.set_current_dir("/home/me");
        fs.add_file("/home/me/myskill/SKILL.md", "hi");
        fs.add_file("/home/me/myskill/sub/inner/a.md", "a");
        fs.add_file("/home/me/myskill/sub/z.md", "mine");
        fs.add_file("/home/me/myskill/zeta/z.md", "zeta");
        // The names z.md and inner/a.md also exist in `sub`, so a read that went through the link
        // would find a file and show up in the request instead of failing quietly.
        for (const std::string name : {"id_rsa", "z.md", "inner/a.md"}) {
            fs.add_file("/home/me/.ssh/" + name, "PRIVATE KEY");
        }
        bool swapped = false;
        fs.before_open([&](const std::string& path) {
            if (path == c.swapped_at && !swapped) {
                swapped = true;
                // The folder is moved, not deleted: its files live on under old-sub, which is what
                // lets a walk already inside it carry on reading.
                fs.rename_entry("/home/me/myskill/sub", "/home/me/old-sub", RenameMode::Replace);
                fs.make_symlink(c.link_target, "/home/me/myskill/sub");
            }
        });
        FakeServer server;
        script_feature(server, "skill_bundle_import", true);
        server.on("POST", "/agent/skill-builder/import",
                  FakeReply::json(200, {{"skill", {{"id", "s9"}, {"name", "My"}}}}));
        const auto run = run_with_files(server, {"skills", "enroll", "./myskill", "--yes"}, fs);
        EXPECT_EQ(run.code, 0) << run.err;
        // Guards against a case that passes because its folder was never opened and the swap never
        // ran.
        EXPECT_TRUE(swapped);
        // The row supplies the whole "files" object and the body is compared as text, so an extra
        // file fails the case just as a missing one does.
        EXPECT_EQ(server.requests().back().body, R"({"files":)" + c.files + R"(,"take_ownership":false})");
        for (const auto& request : server.requests()) {
            EXPECT_EQ(request.body.find("UFJJVkFURSBLRVk"), std::string::npos) << request.body;
        }
    }
}

TEST(SkillsEnrollTest, BundleRefusalsSendNothingButTheCapabilityQuestion) {
    // One file system serves all the cases, since a refused enroll changes nothing in it.
    test::MemoryFileSystem fs;
    fs.set_current_dir("/home/me");
    fs.add_file("/home/me/myskill/SKILL.md", "hi");
    fs.add_file("/home/me/empty/README.md", "no skill");
    struct Case {
        Texts args;
        std::string err;
    };
    // The three reasons to stop are a missing --yes, a path that does not exist, and a folder
    // without SKILL.md. In the first two the message quotes the path as typed.
    const std::vector<Case> cases = {
        {{"skills", "enroll", "./myskill"},
         "Human confirmation required: Enroll the skill at ./myskill into your collection (lands as a draft)." +
             kAuthoringRemedy + "\n"},
        {{"skills", "enroll", "./nope", "--yes"}, "error: can't read skill path ./nope: No such file or directory\n"},
        {{"skills", "enroll", "./empty", "--yes", "--no-take-ownership"},
         "error: skill directory has no SKILL.md at its top level\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        script_feature(server, "skill_bundle_import", true);
        const auto run = run_with_files(server, c.args, fs);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, c.err);
        // The capability question is asked before the folder is judged, so it is expected even for
        // a path that does not exist. Nothing read from disk may follow it.
        EXPECT_EQ(methods_and_targets(server), Texts{"GET /capabilities"});
    }
}

}  // namespace
}  // namespace tolv
