// A refresh end to end in process: the claim and its ticket, the fetch from the fake server, and the
// install into hosts, with takeovers, overtaken tickets, refused credentials and the catalog guards.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/api/api_client.h"
#include "core/env.h"
#include "core/error.h"
#include "fake_server/fake_server.h"
#include "skill_projection/control.h"
#include "skill_projection/fetch.h"
#include "skill_projection/host_folders.h"
#include "skill_projection/install.h"
#include "skill_projection/operations.h"
#include "skill_projection/refresh.h"
#include "skill_projection/remote_projection.h"
#include "support/manual_clock.h"
#include "support/memory_file_system.h"

namespace tolv {
namespace {

using test::FakeReply;

Json list_reply(const std::vector<std::pair<std::string, std::string>>& skills) {
    Json items = Json::array();
    for (const auto& [id, name] : skills) {
        items.push_back(Json{{"id", id}, {"name", name}, {"stage", "active"}, {"version", 1}});
    }
    return Json{{"skills", items}, {"count", items.size()}};
}

Json skill_reply(const std::string& id, const std::string& name) {
    return Json{{"id", id},
                {"name", name},
                {"files",
                 {Json{{"path", "SKILL.md"}, {"content", "---\nname: " + name + "\n---\nSteps.\n"}},
                  Json{{"path", "docs/notes.md"}, {"content", "notes"}}}}};
}

class RefreshTest : public ::testing::Test, protected test::RemoteProjection {
protected:
    RefreshTest() { fs.add_dir("/h/.claude"); }

    std::string error_of(const std::function<void()>& body) {
        try {
            body();
        } catch (const Error& error) {
            return error.chain();
        }
        return "<no error>";
    }
    ProjectionControl control() const { return read_projection_control(fs, paths); }
};

TEST_F(RefreshTest, ConnectInstallsAndCopiesIntoTheHost) {
    server.on("GET", "/remote-api/skills", FakeReply::json(200, list_reply({{"sk1", "Release Checklist"}})));
    server.on("GET", "/remote-api/skills/sk1", FakeReply::json(200, skill_reply("sk1", "Release Checklist")));
    const Json report = connect("claude");
    EXPECT_EQ(report["linked_count"], 1);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/remote-api/skills?stage=active&limit=500&offset=0");
    EXPECT_EQ(requests[1].target, "/remote-api/skills/sk1?include_body=true&include_files=true");
    const std::string destination(path_file_name(paths.destination_dir));
    EXPECT_EQ(fs.content("/h/skills-home/skill-projection-control.json"),
              "{\n  \"version\": 1,\n  \"generation\": 1,\n  \"suspended\": false,\n  \"destination_id\": \"" +
                  destination + "\"\n}\n");
    EXPECT_TRUE(read_projection_manifest(fs, paths.projection_root));
    EXPECT_EQ(fs.content("/h/.claude/skills/release-checklist/docs/notes.md"), "notes");
    EXPECT_TRUE(is_managed_entry(fs, "/h/.claude/skills/release-checklist", paths.projection_root));
    EXPECT_EQ(fs.content("/h/.claude/skills/.vantorel-orvane"), serialize_host_marker(paths.projection_root, {"claude"}));
}

TEST_F(RefreshTest, CollisionsAreReportedNotWritten) {
    fs.add_file("/h/.claude/skills/Release-Checklist/SKILL.md", "mine");
    server.on("GET", "/remote-api/skills",
              FakeReply::json(200, list_reply({{"sk1", "Release Checklist"}, {"w1", "Writer"}, {"w2", "Writer"}})));
    server.on("GET", "/remote-api/skills/sk1", FakeReply::json(200, skill_reply("sk1", "Release Checklist")));
    server.on("GET", "/remote-api/skills/w1", FakeReply::json(200, skill_reply("w1", "Writer")));
    server.on("GET", "/remote-api/skills/w2", FakeReply::json(200, skill_reply("w2", "Writer")));
    const Json report = connect("claude");
    EXPECT_EQ(report["linked_count"], 1);
    EXPECT_EQ(report["conflicts"], (Json{"Release Checklist", "Writer"}));
    EXPECT_EQ(report["projection_issues"][0]["reason"], "path_collision");
    EXPECT_EQ(report["projection_issues"][0]["existing_entry"], "Release-Checklist");
    EXPECT_EQ(report["projection_issues"][1]["reason"], "name_collision");
    EXPECT_EQ(fs.content("/h/.claude/skills/Release-Checklist/SKILL.md"), "mine");
}

TEST_F(RefreshTest, UnsafeBundleInstallsNothing) {
    server.on("GET", "/remote-api/skills", FakeReply::json(200, list_reply({{"sk1", "Evil"}})));
    server.on("GET", "/remote-api/skills/sk1",
              FakeReply::json(200, Json{{"files", {Json{{"path", "../evil"}, {"content", "x"}}}}}));
    EXPECT_EQ(error_of([&] { connect("claude"); }), "unsafe skill bundle path: \"../evil\"");
    EXPECT_FALSE(fs.info(paths.projection_root).exists());
    EXPECT_FALSE(fs.info("/h/.claude/skills").exists());
}

TEST_F(RefreshTest, RefusedCredentialsSuspendAndWithdraw) {
    server.on("GET", "/remote-api/skills", FakeReply::json(200, list_reply({{"sk1", "Release Checklist"}})));
    server.on("GET", "/remote-api/skills/sk1", FakeReply::json(200, skill_reply("sk1", "Release Checklist")));
    connect("claude");
    server.on("GET", "/remote-api/skills", FakeReply::json(401, Json{{"detail", "bad key"}}));
    const std::string error = error_of([&] {
        const SyncRefreshStart start = begin_sync_refresh(io, paths, false);
        ASSERT_TRUE(start.ticket);
        fetch_active_skill_projection(io, client, paths, *start.ticket);
    });
    EXPECT_EQ(error, "/skills returned 401: bad key");
    EXPECT_TRUE(control().suspended);
    EXPECT_EQ(control().generation, 3u);
    EXPECT_FALSE(fs.info("/h/.claude/skills/release-checklist").exists());
    EXPECT_FALSE(fs.info("/h/.claude/skills/.vantorel-orvane").exists());
    const SyncRefreshStart after = begin_sync_refresh(io, paths, false);
    EXPECT_FALSE(after.ticket);
    EXPECT_TRUE(after.suspended);
}

TEST_F(RefreshTest, SyncClaims) {
    // Nothing connected: no ticket and no control file.
    EXPECT_FALSE(begin_sync_refresh(io, paths, false).ticket);
    EXPECT_FALSE(fs.info("/h/skills-home/skill-projection-control.json").exists());
    ProjectionControl other;
    other.generation = 7;
    other.destination_id = std::string(64, 'e');
    write_projection_control(io, paths.skills_home, other);
    EXPECT_EQ(error_of([&] { begin_sync_refresh(io, paths, false); }),
              "another remote workspace owns the local Skill projection");
    EXPECT_EQ(control(), other);
}

TEST_F(RefreshTest, OvertakenTicketChangesNothing) {
    server.on("GET", "/remote-api/skills", FakeReply::json(200, list_reply({{"sk1", "Release Checklist"}})));
    server.on("GET", "/remote-api/skills/sk1", FakeReply::json(200, skill_reply("sk1", "Release Checklist")));
    connect("claude");
    const SyncRefreshStart start = begin_sync_refresh(io, paths, false);
    ASSERT_TRUE(start.ticket);
    const SnapshotOutcome outcome = fetch_active_skill_projection(io, client, paths, *start.ticket);
    EXPECT_TRUE(outcome.unchanged);
    disconnect_projection_host(io, client.base_url(), "", "claude");
    try {
        sync_client_projection(io, paths, *start.ticket, outcome);
        ADD_FAILURE();
    } catch (const ProjectionCancelledError&) {
    }
    EXPECT_FALSE(fs.info("/h/.claude/skills/release-checklist").exists());
}

// A kill leaves a run's temporary entries behind: in host folders staging copies with and without
// their marker, backups and entries moved aside; in the destination folder snapshot and backup roots.
// None is the user's, but for a backup of a copy the user had edited. One sync places every skill in
// every connected folder and removes each leftover whose process is gone, the edited backup kept and
// reported; one of a process still running stays as it is.
TEST_F(RefreshTest, OneSyncClearsWhatKilledRunsLeft) {
    constexpr std::int64_t kGone = 31337;
    constexpr std::int64_t kRunning = 4242;
    io.process_running = [](std::int64_t pid) { return pid == kRunning; };
    fs.add_dir("/h/.codex");
    server.on("GET", "/remote-api/skills",
              FakeReply::json(200, list_reply({{"a1", "Alpha"}, {"b1", "Beta"}, {"g1", "Gamma"}})));
    for (const auto& [id, name] : {std::pair{"a1", "Alpha"}, std::pair{"b1", "Beta"}, std::pair{"g1", "Gamma"}}) {
        server.on("GET", std::string("/remote-api/skills/") + id, FakeReply::json(200, skill_reply(id, name)));
    }
    connect("claude");
    connect("codex");
    const std::vector<std::string> folders = {"/h/.claude/skills", "/h/.agents/skills"};
    // The marker of a copy written with `skill_md` as its SKILL.md.
    const auto marker = [&](const std::string& skill_md, std::optional<std::string> entry) {
        return serialize_copy_marker({"vantorel-orvane-client", paths.projection_root,
                                      compute_skill_fingerprint({{"SKILL.md", skill_md}}), entry});
    };
    const auto md = [](const std::string& skill) { return "---\nname: " + skill + "\n---\n"; };
    struct Leftover {
        std::string name;  // "{pid}" stands for the process id
        std::string skill;  // the name in its SKILL.md
        std::optional<std::string> marker;
    };
    const std::vector<Leftover> host_leftovers = {
        {".alpha.vantorel-orvane-staging-{pid}-1", "Alpha", std::nullopt},  // cut short before its marker
        {".beta.vantorel-orvane-staging-{pid}-2", "Beta", marker(md("Beta"), "beta")},
        {".gamma.vantorel-orvane-backup-{pid}-3", "Gamma", marker(md("Gamma"), std::nullopt)},
        {".retired.vantorel-orvane-removed-{pid}-4", "Retired", marker(md("Retired"), std::nullopt)},
        // Written as Delta's copy; the user changed its SKILL.md since.
        {".delta.vantorel-orvane-backup-{pid}-7", "Delta", marker(md("Old delta"), "delta")},
    };
    const std::vector<std::string> root_leftovers = {".skills-active-snapshot-{pid}-5",
                                                     ".skills-active-backup-{pid}-6"};
    const auto named = [](std::string name, std::int64_t pid) {
        return name.replace(name.find("{pid}"), 5, std::to_string(pid));
    };
    struct Planted {
        std::string path;
        std::string skill_md;
        bool running;
    };
    std::vector<Planted> planted;
    for (const std::int64_t pid : {kGone, kRunning}) {
        for (const auto& folder : folders) {
            for (const auto& leftover : host_leftovers) {
                const std::string path = folder + "/" + named(leftover.name, pid);
                fs.add_file(path + "/SKILL.md", "---\nname: " + leftover.skill + "\n---\n");
                if (leftover.marker) {
                    fs.add_file(path + "/.vantorel-orvane-copied", *leftover.marker);
                }
                planted.push_back({path, path + "/SKILL.md", pid == kRunning});
            }
        }
        for (const auto& name : root_leftovers) {
            const std::string path = paths.destination_dir + "/" + named(name, pid);
            fs.add_file(path + "/alpha-1/SKILL.md", "---\nname: Alpha\n---\n");
            planted.push_back({path, path + "/alpha-1/SKILL.md", pid == kRunning});
        }
    }

    const SyncRefreshStart start = begin_sync_refresh(io, paths, false);
    ASSERT_TRUE(start.ticket);
    const SnapshotOutcome outcome = fetch_active_skill_projection(io, client, paths, *start.ticket);
    const Json result = sync_client_projection(io, paths, *start.ticket, outcome);
    ASSERT_EQ(result["hosts"].size(), 2u);
    for (const Json& report : result["hosts"]) {
        const std::string kept = "/h/skills-home/skill-projections/kept-edits/" + report["host"].get<std::string>() +
                                 "/delta-20260115T100000Z";
        EXPECT_EQ(report["linked_count"], 3) << report.dump();
        EXPECT_EQ(report["projection_issues"],
                  Json::parse(R"([{"skill_name":"Delta","managed_entry":"delta","existing_entry":"delta",)"
                              R"("reason":"modified_copy_kept","kept_path":")" + kept + R"("}])"))
            << report.dump();
        EXPECT_EQ(fs.content(kept + "/SKILL.md"), md("Delta"));
    }
    for (const auto& folder : folders) {
        for (const char* entry : {"alpha", "beta", "gamma"}) {
            EXPECT_TRUE(is_managed_entry(fs, folder + "/" + entry, paths.projection_root)) << folder << "/" << entry;
        }
    }
    for (const auto& leftover : planted) {
        EXPECT_EQ(fs.info(leftover.path).exists(), leftover.running) << leftover.path;
        EXPECT_EQ(fs.content(leftover.skill_md).has_value(), leftover.running) << leftover.path;
    }
    EXPECT_TRUE(read_projection_manifest(fs, paths.projection_root));
}

TEST_F(RefreshTest, CatalogGuards) {
    RefreshTicket ticket;
    ticket.destination_id = std::string(path_file_name(paths.destination_dir));
    ticket.installed_skill_count = 5;
    server.on("GET", "/remote-api/skills", FakeReply::json(200, Json{{"skills", Json::array()}}));
    EXPECT_EQ(error_of([&] { fetch_active_skill_projection(io, client, paths, ticket); }),
              "/skills returned an unconfirmed empty projection; preserving the previous 5-Skill snapshot");
    server.on("GET", "/remote-api/skills", FakeReply::json(200, Json{{"skills", Json::array()}, {"count", 0}}));
    const SnapshotOutcome confirmed = fetch_active_skill_projection(io, client, paths, ticket);
    EXPECT_FALSE(confirmed.unchanged);
    EXPECT_TRUE(confirmed.snapshot.skills.empty());
    EXPECT_EQ(confirmed.snapshot.catalog_fingerprint,
              "4f53cda18c2baa0c0354bb5f9a3ecbe5ed12ab4d8e11ba873c2f11161202b945");
    Json full = Json::array();
    for (int i = 0; i < 500; ++i) {
        full.push_back(Json{{"id", "s" + std::to_string(i)}, {"stage", "draft"}});
    }
    server.on("GET", "/remote-api/skills", FakeReply::json(200, Json{{"skills", full}}));
    server.on("GET", "/remote-api/skills", FakeReply::json(200, Json{{"skills", Json::array()}}));
    ticket.installed_skill_count = 0;
    fetch_active_skill_projection(io, client, paths, ticket);
    EXPECT_EQ(server.requests().back().target, "/remote-api/skills?stage=active&limit=500&offset=500");
}

}  // namespace
}  // namespace tolv
