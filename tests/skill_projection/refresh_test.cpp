// A refresh end to end in process: the claim and its ticket, the fetch from the fake server, and the
// install into hosts, with takeovers, overtaken tickets, refused credentials and the catalog guards.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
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
#include "skill_projection/withdraw.h"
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

// A refusal with nothing in its body is named by its status alone.
TEST_F(RefreshTest, AnEmptyRefusalIsNamedByItsStatus) {
    server.on("GET", "/remote-api/skills", FakeReply::json(200, list_reply({{"sk1", "Release Checklist"}})));
    server.on("GET", "/remote-api/skills/sk1", FakeReply::json(200, skill_reply("sk1", "Release Checklist")));
    connect("claude");
    server.on("GET", "/remote-api/skills", FakeReply::empty(403));
    EXPECT_EQ(error_of([&] {
                  const SyncRefreshStart start = begin_sync_refresh(io, paths, false);
                  ASSERT_TRUE(start.ticket);
                  fetch_active_skill_projection(io, client, paths, *start.ticket);
              }),
              "/skills returned 403");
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

// Two connects of claude to one folder at once, each recording it before either connects: the second
// overtakes the first's ticket. A run that gives up takes back only its own claim, never the folder
// another run under way claims; whichever gives up last takes it back to what claude had before the
// first (the first's own text where it can); a connect that finishes connects claude there, and the
// folder stays recorded. The claim of a killed run (its process gone, its time past the age limit)
// holds nothing.
TEST_F(RefreshTest, TwoConnectsToOneFolderTakeBackOnlyTheirOwn) {
    server.on("GET", "/remote-api/skills", FakeReply::json(200, list_reply({{"sk1", "Release Checklist"}})));
    server.on("GET", "/remote-api/skills/sk1", FakeReply::json(200, skill_reply("sk1", "Release Checklist")));
    fs.add_dir("/alt");
    constexpr std::int64_t kGone = 31337;
    io.process_running = [](std::int64_t pid) { return pid != kGone; };
    const std::string settings = paths.desktop_settings_file;
    const std::string dark = "{\"theme\": \"dark\"}";
    const std::string recorded = "{\n  \"theme\": \"dark\",\n  \"skillHostDirs\": {\n    \"claude\": \"/alt\"\n  }\n}\n";
    const std::string taken_back = "{\n  \"theme\": \"dark\",\n  \"skillHostDirs\": {}\n}\n";
    const std::string cancelled = "Skill projection refresh was cancelled by a newer authority decision";
    enum class Step { BeginFirst, BeginSecond, FirstRefused, SecondGivesUp, FirstGivesUp, SecondConnects };
    struct Row {
        std::string name;
        std::vector<Step> steps;
        std::string settings;
        bool connected;
        bool killed_claim = false;  // a claim of a killed run on the folder, an hour old
    };
    const Row rows[] = {
        {"the first refused before the second finishes",
         {Step::BeginFirst, Step::BeginSecond, Step::FirstRefused, Step::SecondConnects}, recorded, true},
        {"the second connects before the first is refused",
         {Step::BeginFirst, Step::BeginSecond, Step::SecondConnects, Step::FirstRefused}, recorded, true},
        {"both give up, the second last",
         {Step::BeginFirst, Step::BeginSecond, Step::FirstRefused, Step::SecondGivesUp}, taken_back, false},
        {"both give up, the first last",
         {Step::BeginFirst, Step::BeginSecond, Step::SecondGivesUp, Step::FirstGivesUp}, dark, false},
        {"a killed run's claim holds nothing", {Step::BeginFirst, Step::FirstGivesUp}, dark, false, true},
    };
    for (const Row& row : rows) {
        fs = test::MemoryFileSystem();
        fs.add_dir("/h/.claude");
        fs.add_dir("/alt");
        fs.add_file(settings, dark);
        if (row.killed_claim) {
            const std::int64_t hour_ago =
                std::chrono::duration_cast<std::chrono::nanoseconds>(clock.now().time_since_epoch()).count() -
                3600 * kSecond;
            ProjectionControl stale;
            stale.pending_connects.push_back(
                {"claude", "/alt", std::nullopt, std::to_string(kGone) + "-" + std::to_string(hour_ago) + "-1"});
            write_projection_control(io, paths.skills_home, stale);
        }
        std::optional<ConnectRefreshStart> first;
        std::optional<ConnectRefreshStart> second;
        Json report;
        for (const Step step : row.steps) {
            switch (step) {
                case Step::BeginFirst:
                    first = begin_connect_refresh(io, paths, "claude", std::string("/alt"));
                    break;
                case Step::BeginSecond:
                    second = begin_connect_refresh(io, paths, "claude", std::string("/alt"));
                    break;
                case Step::FirstRefused:
                    EXPECT_EQ(error_of([&] {
                                  const SnapshotOutcome outcome =
                                      fetch_active_skill_projection(io, client, paths, first->ticket);
                                  finish_connect_refresh(io, paths, *first, outcome, "claude");
                              }),
                              cancelled)
                        << row.name;
                    abandon_connect_refresh(io, paths, *first);
                    break;
                case Step::FirstGivesUp:
                    abandon_connect_refresh(io, paths, *first);
                    break;
                case Step::SecondGivesUp:
                    abandon_connect_refresh(io, paths, *second);
                    break;
                case Step::SecondConnects: {
                    const SnapshotOutcome outcome = fetch_active_skill_projection(io, client, paths, second->ticket);
                    report = finish_connect_refresh(io, paths, *second, outcome, "claude");
                    break;
                }
            }
        }
        EXPECT_EQ(fs.content(settings), row.settings) << row.name;
        EXPECT_EQ(fs.info("/alt/skills/.vantorel-orvane").exists(), row.connected) << row.name;
        if (row.connected) {
            EXPECT_EQ(report["installed"], true) << row.name;
            EXPECT_EQ(report["linked_count"], 1) << row.name;
            EXPECT_EQ(fs.content("/alt/skills/release-checklist/docs/notes.md"), "notes") << row.name;
        }
        EXPECT_EQ(control().pending_connects, std::vector<PendingConnect>{}) << row.name;
    }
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

// A skill another client adds at the front while the catalogue is paged pushes the last of the first
// page onto the second: listed twice, it is one skill, fetched once and given one folder.
TEST_F(RefreshTest, ASkillListedOnTwoPagesIsFetchedOnce) {
    std::vector<std::pair<std::string, std::string>> first_page;
    for (int i = 0; i < 500; ++i) {
        const std::string id = "s" + std::to_string(i);
        first_page.emplace_back(id, "Skill " + std::to_string(i));
        server.on("GET", "/remote-api/skills/" + id, FakeReply::json(200, skill_reply(id, "Skill " + std::to_string(i))));
    }
    server.on("GET", "/remote-api/skills", FakeReply::json(200, list_reply(first_page)));
    server.on("GET", "/remote-api/skills", FakeReply::json(200, list_reply({first_page.back()})));
    RefreshTicket ticket;
    ticket.destination_id = std::string(path_file_name(paths.destination_dir));
    const SnapshotOutcome outcome = fetch_active_skill_projection(io, client, paths, ticket);
    EXPECT_EQ(server.requests_to("GET", "/remote-api/skills").size(), 2u);
    EXPECT_EQ(server.requests_to("GET", "/remote-api/skills/s499").size(), 1u);
    std::set<std::string> folders;
    for (const auto& skill : outcome.snapshot.skills) {
        folders.insert(skill.folder_name);
    }
    EXPECT_EQ(outcome.snapshot.skills.size(), 500u);
    EXPECT_EQ(folders.size(), 500u);
}

// claude connected with Alpha and Beta, the user's work in Alpha's copy, its kept place on another file
// system, and the server's next revision: Alpha and Beta changed, Gamma new. A sync of it stages every
// kind of folder: the projection's snapshot, a new copy, a replacement, and the copy of the edit made in
// the kept place.
struct RevisedCatalog : test::RemoteProjection {
    static constexpr const char* kFolder = "/h/.claude/skills";

    RevisedCatalog() {
        fs.add_dir("/h/.claude");
        fs.add_mount(kept_edits_dir(env));
        offer({"alpha", "beta"}, 1);
        connect("claude");
        fs.add_file(std::string(kFolder) + "/alpha/mine.md", "mine");
        offer({"alpha", "beta", "gamma"}, 2);
    }
    void offer(const std::vector<std::string>& names, int revision) {
        Json items = Json::array();
        for (const auto& name : names) {
            items.push_back(Json{{"id", name}, {"name", name}, {"stage", "active"}, {"version", revision}});
            Json reply = skill_reply(name, name);
            reply["files"][1]["content"] = "notes " + std::to_string(revision);
            server.on("GET", "/remote-api/skills/" + name, FakeReply::json(200, reply));
        }
        server.on("GET", "/remote-api/skills", FakeReply::json(200, Json{{"skills", items}, {"count", items.size()}}));
    }
    // Every path of a folder a run stages in.
    std::vector<std::string> staging_folders() const {
        std::vector<std::string> found;
        for (const auto& path : fs.paths()) {
            if (path.find(".vantorel-orvane-staging-") != std::string::npos ||
                path.find(".skills-active-snapshot-") != std::string::npos) {
                found.push_back(path);
            }
        }
        return found;
    }
};

// A sync that runs out of memory at any step leaves no folder it stages in behind, the failed step's
// own included, and the edit whole (kept, in place, or both when the keep failed after its copy); the
// next sync ends as a sync that never failed, the edit kept once.
TEST(StagingTest, ASyncOutOfMemoryAtAnyStepLeavesNoStagingFolder) {
    RevisedCatalog reference;
    const std::size_t start = reference.fs.changes();
    reference.sync();
    const std::size_t steps = reference.fs.changes() - start;
    ASSERT_GT(steps, 20u);
    const auto folder = reference.copies_under(RevisedCatalog::kFolder);
    ASSERT_EQ(reference.edits().size(), 1u);
    ASSERT_TRUE(reference.edits()[0].starts_with(kept_edits_dir(reference.env)));
    for (std::size_t n = 1; n <= steps; ++n) {
        RevisedCatalog m;
        m.fs.before_change(n, [] { throw std::bad_alloc(); });
        EXPECT_THROW(m.sync(), std::bad_alloc) << "step " << n;
        EXPECT_EQ(m.staging_folders(), std::vector<std::string>{}) << "step " << n;
        EXPECT_FALSE(m.edits().empty()) << "step " << n;

        m.io.kept_copies.clear();
        m.sync();
        EXPECT_EQ(m.copies_under(RevisedCatalog::kFolder), folder) << "step " << n;
        EXPECT_EQ(m.edits(), reference.edits()) << "step " << n;
    }
}

// claude connected in its own folder, the user's work in its copy, and /alt, a folder it may move to.
struct MovingClaude : test::RemoteProjection {
    static constexpr const char* kFormer = "/h/.claude/skills";
    static constexpr const char* kNext = "/alt/skills";

    MovingClaude() {
        fs.add_dir("/h/.claude");
        fs.add_dir("/alt");
        server.on("GET", "/remote-api/skills", FakeReply::json(200, list_reply({{"sk1", "Release Checklist"}})));
        server.on("GET", "/remote-api/skills/sk1", FakeReply::json(200, skill_reply("sk1", "Release Checklist")));
        connect("claude");
        fs.add_file(std::string(kFormer) + "/release-checklist/mine.md", "mine");
    }
    // The folder the settings file gives claude, when that folder's marker lists it.
    std::optional<std::string> connected_in() const {
        const auto hosts = load_known_skill_hosts(fs, env, paths);
        const KnownSkillHost& claude = find_known_host(hosts, "claude");
        return is_host_connected(fs, claude, hosts) ? std::optional(claude.skills_dir) : std::nullopt;
    }
    std::optional<std::string> file(const std::string& path) const { return fs.content(path); }
    // What a run gathered for the user to be told is the run's own: the next one starts afresh.
    void next_run() {
        io.kept_copies.clear();
        io.unkept_copies.clear();
        io.waiting_copies.clear();
    }
};

// A move failing at any of its steps leaves claude connected in its folder: the settings file, the
// control file and the marker there as they were, nothing at the new folder, and the edit in place
// with the folder as it was, or, when it failed while leaving the folder, kept. Only a failure of the
// last step, the record's removal, leaves the move made, recorded still. The same connect then moves
// claude as a move that never failed does.
TEST(HostMoveTest, AMoveFailingAtAnyStepLeavesTheHostWhereItWas) {
    MovingClaude reference;
    const std::size_t start = reference.fs.changes();
    reference.connect("claude", "/alt");
    const std::size_t steps = reference.fs.changes() - start;
    ASSERT_GT(steps, 10u);
    ASSERT_EQ(reference.connected_in(), MovingClaude::kNext);
    const auto moved = reference.copies_under(MovingClaude::kNext);
    const std::string kept = "/h/skills-home/skill-projections/kept-edits/claude/release-checklist-20260115T100000Z";
    ASSERT_EQ(reference.edits(), std::vector<std::string>{kept + "/mine.md"});

    std::size_t failed = 0;
    for (std::size_t n = 1; n <= steps; ++n) {
        MovingClaude m;
        const std::string control = *m.file(control_file_path(m.paths));
        const std::string marker = *m.file(std::string(MovingClaude::kFormer) + "/.vantorel-orvane");
        const auto former = m.files_under(MovingClaude::kFormer);
        m.fs.fail_change(n);
        try {
            m.connect("claude", "/alt");
        } catch (const Error& error) {
            ++failed;
            if (m.connected_in() == MovingClaude::kNext) {
                // The move was made: the record's removal failed, or its folder's flush after it.
                EXPECT_EQ(m.edits(), std::vector<std::string>{kept + "/mine.md"}) << "step " << n;
            } else {
                EXPECT_EQ(m.connected_in(), MovingClaude::kFormer) << "step " << n << ": " << error.chain();
                EXPECT_FALSE(m.file(m.paths.desktop_settings_file)) << "step " << n;
                EXPECT_EQ(m.file(control_file_path(m.paths)), control) << "step " << n;
                EXPECT_EQ(m.file(std::string(MovingClaude::kFormer) + "/.vantorel-orvane"), marker) << "step " << n;
                EXPECT_FALSE(m.fs.info(MovingClaude::kNext).exists()) << "step " << n;
                const std::vector<std::string> edits = m.edits();
                ASSERT_EQ(edits.size(), 1u) << "step " << n;
                if (edits[0] != kept + "/mine.md") {
                    EXPECT_EQ(m.files_under(MovingClaude::kFormer), former) << "step " << n;
                }
            }
        }
        m.fs.fail_change(0);
        m.next_run();
        m.connect("claude", "/alt");
        EXPECT_EQ(m.connected_in(), MovingClaude::kNext) << "step " << n;
        EXPECT_EQ(m.copies_under(MovingClaude::kNext), moved) << "step " << n;
        EXPECT_EQ(m.files_under(MovingClaude::kFormer), (std::map<std::string, std::string>{})) << "step " << n;
        EXPECT_EQ(m.edits(), std::vector<std::string>{kept + "/mine.md"}) << "step " << n;
        EXPECT_EQ(read_projection_control(m.fs, m.paths).pending_moves, std::vector<PendingMove>{}) << "step " << n;
    }
    EXPECT_GT(failed, steps / 2);
}

// A run killed before any of the move's steps (every change from there on fails, as nothing is
// written after a kill) leaves claude connected in one of the two folders and the edit in place or
// kept. The next run takes the killed run's leftovers for an ended run's: a connect finishes the move
// or makes it again, the edit kept once; a sync settles it, claude taken out of the folder that is not
// its own, which is left empty, and the one it is in refreshed.
TEST(HostMoveTest, AMoveKilledAtAnyStepIsSettledByTheNextRun) {
    MovingClaude reference;
    const std::size_t start = reference.fs.changes();
    reference.connect("claude", "/alt");
    const std::size_t steps = reference.fs.changes() - start;
    const auto moved = reference.copies_under(MovingClaude::kNext);
    const std::vector<std::string> kept = reference.edits();
    struct Row {
        std::string name;
        std::function<void(MovingClaude&)> next_run;
        bool moves;
    };
    const std::vector<Row> rows = {
        {"connect", [](MovingClaude& m) { m.connect("claude", "/alt"); }, true},
        {"sync", [](MovingClaude& m) { m.sync(); }, false},
    };
    for (const Row& row : rows) {
        for (std::size_t n = 1; n <= steps; ++n) {
            MovingClaude m;
            m.fs.fail_changes_from(n);
            EXPECT_THROW(m.connect("claude", "/alt"), Error) << "step " << n;
            m.fs.fail_change(0);
            const auto connected = m.connected_in();
            EXPECT_TRUE(connected == MovingClaude::kFormer || connected == MovingClaude::kNext)
                << "step " << n << ": " << connected.value_or("nowhere");
            EXPECT_EQ(m.edits().size(), 1u) << "step " << n;

            m.next_run();
            m.io.process_running = [](std::int64_t) { return false; };
            row.next_run(m);
            const std::string in = row.moves ? MovingClaude::kNext : connected.value_or("");
            const std::string left = in == MovingClaude::kNext ? MovingClaude::kFormer : MovingClaude::kNext;
            EXPECT_EQ(m.connected_in(), in) << row.name << ", step " << n;
            EXPECT_EQ(m.files_under(left), (std::map<std::string, std::string>{})) << row.name << ", step " << n;
            EXPECT_TRUE(m.fs.info(in + "/release-checklist/SKILL.md").exists()) << row.name << ", step " << n;
            if (in == MovingClaude::kNext) {
                EXPECT_EQ(m.copies_under(MovingClaude::kNext), moved) << row.name << ", step " << n;
                EXPECT_EQ(m.edits(), kept) << row.name << ", step " << n;
            } else {
                EXPECT_EQ(m.edits().size(), 1u) << row.name << ", step " << n;
            }
            EXPECT_EQ(read_projection_control(m.fs, m.paths).pending_moves, std::vector<PendingMove>{})
                << row.name << ", step " << n;
        }
    }
}

// A move killed at any step may leave claude connected in both folders. A disconnect of it, or of all,
// then takes it out of both: neither folder keeps a marker or a copy of the projection (only hidden
// leftovers of the killed run may lie there), the edit is kept once, and the move is no longer recorded.
TEST(HostMoveTest, ADisconnectAfterAMoveKilledAtAnyStepLeavesNeitherFolderConnected) {
    MovingClaude reference;
    const std::size_t start = reference.fs.changes();
    reference.connect("claude", "/alt");
    const std::size_t steps = reference.fs.changes() - start;
    const std::vector<std::string> kept = reference.edits();
    for (const std::string host : {"claude", "all"}) {
        for (std::size_t n = 1; n <= steps; ++n) {
            MovingClaude m;
            m.fs.fail_changes_from(n);
            EXPECT_THROW(m.connect("claude", "/alt"), Error) << "step " << n;
            m.fs.fail_change(0);

            m.next_run();
            m.io.process_running = [](std::int64_t) { return false; };
            const Json report = m.disconnect(host);

            EXPECT_EQ(report["action"], "unregistered") << host << ", step " << n;
            for (const std::string folder : {MovingClaude::kFormer, MovingClaude::kNext}) {
                for (const auto& [path, content] : m.files_under(folder)) {
                    const std::string name = path.substr(folder.size() + 1);
                    EXPECT_TRUE(name.starts_with('.') && !name.starts_with(".vantorel-orvane/") &&
                                name != ".vantorel-orvane")
                        << host << ", step " << n << ": " << path;
                }
            }
            EXPECT_EQ(m.edits(), kept) << host << ", step " << n;
            EXPECT_EQ(read_projection_control(m.fs, m.paths).pending_moves, std::vector<PendingMove>{})
                << host << ", step " << n;
        }
    }
}

// A move killed once /alt is claude's folder, before claude left its former one, where the edit cannot
// be kept (the kept place is a file): a disconnect of claude, or of all, then fails saying claude stays
// connected, and leaves the former folder connected with the edit in place and the move recorded. Once
// the kept place can be written, a disconnect leaves neither folder connected.
TEST(HostMoveTest, ADisconnectThatCannotKeepTheEditInTheFolderLeftLeavesTheHostConnected) {
    const std::string marker = std::string(MovingClaude::kFormer) + "/.vantorel-orvane";
    const PendingMove move{"claude", MovingClaude::kFormer, MovingClaude::kNext};
    for (const std::string host : {"claude", "all"}) {
        for (std::size_t n = 1;; ++n) {
            ASSERT_LT(n, 200u) << "no step leaves claude connected in both folders";
            MovingClaude m;
            m.fs.fail_changes_from(n);
            EXPECT_THROW(m.connect("claude", "/alt"), Error) << "step " << n;
            m.fs.fail_change(0);
            if (m.connected_in() != MovingClaude::kNext || !m.fs.info(marker).exists()) {
                continue;
            }
            m.next_run();
            const std::string kept_place = kept_edits_dir(m.env) + "/claude";
            m.fs.add_file(kept_place, "a file");
            const auto former = m.files_under(MovingClaude::kFormer);
            try {
                m.disconnect(host);
                ADD_FAILURE() << host << ": disconnected";
            } catch (const StaysConnectedError& error) {
                EXPECT_EQ(error.chain(), "claude stays connected, as an edited copy in its skills folder is not kept "
                                         "yet: disconnect it again once it is")
                    << host;
            }
            EXPECT_EQ(m.files_under(MovingClaude::kFormer), former) << host;
            EXPECT_EQ(read_projection_control(m.fs, m.paths).pending_moves, std::vector<PendingMove>{move}) << host;

            m.fs.remove(kept_place);
            m.next_run();
            m.disconnect(host);
            for (const char* folder : {MovingClaude::kFormer, MovingClaude::kNext}) {
                EXPECT_FALSE(m.fs.info(std::string(folder) + "/.vantorel-orvane").exists()) << host << ", " << folder;
                EXPECT_FALSE(m.fs.info(std::string(folder) + "/release-checklist").exists()) << host << ", " << folder;
            }
            EXPECT_EQ(m.edits().size(), 1u) << host;
            EXPECT_EQ(read_projection_control(m.fs, m.paths).pending_moves, std::vector<PendingMove>{}) << host;
            break;
        }
    }
}

// A kill between writing the new folder's marker to its temporary file and moving it into place leaves
// that file, young: it may be a run under way on another machine. The next sync takes claude out of
// the new folder but keeps the move recorded while the file waits, and a sync once it is past the age
// limit removes it and the record.
TEST(HostMoveTest, AKilledMoveStaysRecordedUntilItsLeftoverIsOld) {
    const auto leftover_in = [](const MovingClaude& m) {
        std::vector<std::string> found;
        for (const auto& [path, content] : m.files_under(MovingClaude::kNext)) {
            if (path.starts_with(std::string(MovingClaude::kNext) + "/.vantorel-orvane-marker-")) {
                found.push_back(path);
            }
        }
        return found;
    };
    for (std::size_t n = 1;; ++n) {
        MovingClaude m;
        m.fs.stamp_writes_with(m.clock);
        m.fs.fail_changes_from(n);
        EXPECT_THROW(m.connect("claude", "/alt"), Error) << "step " << n;
        m.fs.fail_change(0);
        if (m.connected_in() != MovingClaude::kFormer) {
            FAIL() << "no step leaves the new folder's marker file before the folder is recorded";
        }
        const std::vector<std::string> leftover = leftover_in(m);
        if (leftover.empty()) {
            continue;
        }
        m.io.process_running = [](std::int64_t) { return false; };
        m.next_run();
        m.sync();
        EXPECT_EQ(leftover_in(m), leftover);
        EXPECT_EQ(read_projection_control(m.fs, m.paths).pending_moves,
                  (std::vector<PendingMove>{{"claude", MovingClaude::kFormer, MovingClaude::kNext}}));
        EXPECT_EQ(m.connected_in(), MovingClaude::kFormer);

        m.clock.advance(std::chrono::minutes(16));
        m.next_run();
        m.sync();
        EXPECT_EQ(m.files_under(MovingClaude::kNext), (std::map<std::string, std::string>{}));
        EXPECT_EQ(read_projection_control(m.fs, m.paths).pending_moves, std::vector<PendingMove>{});
        EXPECT_EQ(m.connected_in(), MovingClaude::kFormer);
        const std::string in_place = std::string(MovingClaude::kFormer) + "/release-checklist/mine.md";
        EXPECT_EQ(m.edits(), std::vector<std::string>{in_place});
        return;
    }
}

}  // namespace
}  // namespace tolv
