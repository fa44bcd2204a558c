// Managed copies leaving host folders: a copy the user edited is moved to the kept place and reported,
// whichever step takes it out; any other goes, and a removal cut short leaves nothing the next sync
// takes for a live copy.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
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

const std::string kStamp = "20260115T100000Z";  // the manual clock's time

std::string skill_md(const std::string& name, int revision) {
    return "---\nname: " + name + "\n---\nRevision " + std::to_string(revision) + ".\n";
}

// A machine of its own, where the server offers skills.
struct Machine : test::RemoteProjection {
    Machine() {
        for (const char* host : {"/h/.claude", "/h/.codex", "/h/.cline"}) {
            fs.add_dir(host);
        }
    }

    // The catalog at `revision`: the skills named, each downloaded again when the revision is new.
    void offer(const std::vector<std::string>& names, int revision) {
        Json items = Json::array();
        for (const auto& name : names) {
            items.push_back(Json{{"id", name}, {"name", name}, {"stage", "active"}, {"version", revision}});
            server.on("GET", "/remote-api/skills/" + name,
                      FakeReply::json(200, Json{{"id", name},
                                                {"name", name},
                                                {"files",
                                                 {Json{{"path", "SKILL.md"}, {"content", skill_md(name, revision)}},
                                                  Json{{"path", "scripts/run.sh"}, {"content", "echo " + name}}}}}));
        }
        server.on("GET", "/remote-api/skills", FakeReply::json(200, Json{{"skills", items}, {"count", items.size()}}));
    }
    // Every entry under `folder`: path, then the file's content.
    std::map<std::string, std::string> files_under(const std::string& folder) const {
        std::map<std::string, std::string> files;
        for (const auto& path : fs.paths()) {
            if (path.starts_with(folder + "/")) {
                files[path] = fs.content(path).value_or("<dir>");
            }
        }
        return files;
    }
    std::vector<std::string> aside_entries(const std::string& folder) const {
        std::vector<std::string> names;
        if (fs.info(folder).exists()) {
            for (const auto& entry : fs.list(folder)) {
                if (aside_name_pid(entry.name)) {
                    names.push_back(entry.name);
                }
            }
        }
        return names;
    }
};

// One fixture: Alpha and Beta connected, and the user's work in Alpha's copy (a line added to
// SKILL.md, a file of their own); Beta as the projection wrote it. Each follow-up takes Alpha's copy
// out of the host folder; the edited files must be found at the kept path, reported, and Beta must go
// (or be replaced) as before.
TEST(KeptEditsTest, AnEditedCopyIsKeptWhereverItLeaves) {
    struct Row {
        std::string name;
        std::vector<std::string> hosts;  // connected at the start, sharing one folder
        // The follow-up; the report it returns that should name the kept copy (null: none).
        std::function<Json(Machine&)> follow_up;
        std::string kept_home;  // the skills home of the kept place
        std::string kept_host;
        bool beta_in_folder;
    };
    // Alpha leaves the active set: its edited copy is removed by nothing, so it stays where the user
    // works on it, reported, and nothing is kept aside yet.
    const auto leave_alpha_stale = [](Machine& m) {
        const std::map<std::string, std::string> edited = m.files_under("/h/.claude/skills/alpha");
        m.offer({"beta"}, 2);
        const Json report = m.sync()["hosts"][0];
        EXPECT_EQ(report["projection_issues"],
                  Json::parse(R"([{"skill_name":"alpha","managed_entry":"alpha","existing_entry":"alpha",)"
                              R"("reason":"modified_stale_copy"}])"));
        EXPECT_EQ(report["conflicts"], Json::array({"alpha"}));
        EXPECT_EQ(m.files_under("/h/.claude/skills/alpha"), edited);
        EXPECT_TRUE(m.io.kept_copies.empty());
        EXPECT_FALSE(m.fs.info(kept_edits_dir(m.env)).exists());
    };
    const std::vector<Row> rows = {
        {"replace",
         {"claude"},
         [](Machine& m) {
             m.offer({"alpha", "beta"}, 2);
             return m.sync()["hosts"][0];
         },
         "/h/skills-home", "claude", true},
        {"disconnect one host", {"claude"}, [](Machine& m) { return m.disconnect("claude"); }, "/h/skills-home",
         "claude", false},
        {"disconnect all", {"claude"}, [](Machine& m) { return m.disconnect("all")["results"][0]; }, "/h/skills-home",
         "claude", false},
        {"last host of a shared folder",
         {"codex", "cline"},
         [](Machine& m) {
             EXPECT_EQ(m.disconnect("cline")["projection_retained"], true);
             EXPECT_TRUE(m.io.kept_copies.empty());
             return m.disconnect("codex");
         },
         "/h/skills-home", "codex", false},
        {"stale-root sweep, another key",
         {"claude"},
         [](Machine& m) {
             begin_connect_refresh(m.io, resolve_projection_paths(m.env, compute_destination_identity(
                                                                              m.client.base_url(), "other key")),
                                   "claude", std::nullopt);
             return Json();
         },
         "/h/skills-home", "claude", false},
        {"stale-root sweep, another skills home",
         {"claude"},
         [](Machine& m) {
             MapEnv env{{"HOME", "/h"}, {"TOLV_CLIENT_SKILLS_HOME", "/h/other-home"}};
             ProjectionIo io{m.fs, env, m.clock};
             begin_connect_refresh(io, resolve_projection_paths(env, path_file_name(m.paths.destination_dir)),
                                   "claude", std::nullopt);
             m.io.kept_copies = io.kept_copies;
             return Json();
         },
         "/h/other-home", "claude", false},
        {"suspension",
         {"claude"},
         [](Machine& m) {
             m.server.on("GET", "/remote-api/skills", FakeReply::json(401, Json{{"detail", "bad key"}}));
             const SyncRefreshStart start = begin_sync_refresh(m.io, m.paths, false);
             if (!start.ticket) {
                 ADD_FAILURE() << "no ticket";
                 return Json();
             }
             EXPECT_THROW(fetch_active_skill_projection(m.io, m.client, m.paths, *start.ticket), Error);
             return Json();
         },
         "/h/skills-home", "claude", false},
        {"stale, then disconnect",
         {"claude"},
         [&](Machine& m) {
             leave_alpha_stale(m);
             return m.disconnect("claude");
         },
         "/h/skills-home", "claude", false},
        {"stale, then back",
         {"claude"},
         [&](Machine& m) {
             leave_alpha_stale(m);
             m.offer({"alpha", "beta"}, 3);
             const Json report = m.sync()["hosts"][0];
             EXPECT_EQ(report["linked_count"], 2);
             return report;
         },
         "/h/skills-home", "claude", true},
    };
    for (const Row& row : rows) {
        Machine m;
        m.offer({"alpha", "beta"}, 1);
        for (const auto& host : row.hosts) {
            m.connect(host);
        }
        const std::string folder = row.hosts.front() == "claude" ? "/h/.claude/skills" : "/h/.agents/skills";
        const std::string edited = skill_md("alpha", 1) + "My own step.\n";
        m.fs.add_file(folder + "/alpha/SKILL.md", edited);
        m.fs.add_file(folder + "/alpha/mine.md", "mine");
        const std::string beta_md = *m.fs.content(folder + "/beta/SKILL.md");

        const Json report = row.follow_up(m);

        const std::string kept_dir = row.kept_home + "/skill-projections/kept-edits/" + row.kept_host;
        const std::string kept = kept_dir + "/alpha-" + kStamp;
        EXPECT_EQ(m.files_under(kept_dir), (std::map<std::string, std::string>{{kept, "<dir>"},
                                                                               {kept + "/SKILL.md", edited},
                                                                               {kept + "/mine.md", "mine"},
                                                                               {kept + "/scripts", "<dir>"},
                                                                               {kept + "/scripts/run.sh", "echo alpha"}}))
            << row.name;
        ASSERT_EQ(m.io.kept_copies.size(), 1u) << row.name;
        EXPECT_EQ(m.io.kept_copies[0].entry, "alpha") << row.name;
        EXPECT_EQ(m.io.kept_copies[0].path, kept) << row.name;
        if (!report.is_null()) {
            Json kept_issues = Json::array();
            for (const Json& issue : report["projection_issues"]) {
                if (issue["reason"] == "modified_copy_kept") {
                    kept_issues.push_back(issue);
                }
            }
            EXPECT_EQ(kept_issues, Json::parse(R"([{"skill_name":"alpha","managed_entry":"alpha",)"
                                               R"("existing_entry":"alpha","reason":"modified_copy_kept",)"
                                               R"("kept_path":")" + kept + R"("}])"))
                << row.name;
        }
        EXPECT_EQ(m.fs.info(folder + "/beta").exists(), row.beta_in_folder) << row.name;
        if (row.beta_in_folder) {
            EXPECT_NE(m.fs.content(folder + "/beta/SKILL.md"), beta_md) << row.name;
        }
        EXPECT_EQ(m.aside_entries(folder), std::vector<std::string>{}) << row.name;
        // A copy in the host folder now is the projection's own again.
        if (m.fs.info(folder + "/alpha").exists()) {
            EXPECT_FALSE(copy_was_edited(m.fs, folder + "/alpha")) << row.name;
            EXPECT_EQ(m.fs.content(folder + "/alpha/mine.md"), std::nullopt) << row.name;
        }
    }
}

// A copy that tells nothing of an edit is not kept: one whose marker recorded no fingerprint, one
// without SKILL.md (no host loads it), one as it was written. A link, a file past a skill's limits or
// a file that cannot be read is kept.
TEST(KeptEditsTest, WhatCountsAsAnEdit) {
    test::MemoryFileSystem fs;
    const SkillBundle written = {{"SKILL.md", "---\nname: A\n---\n"}, {"ref/notes.md", "notes"}};
    const std::string fingerprint = compute_skill_fingerprint(written);
    const auto copy = [&](const std::string& dir, std::optional<std::string> recorded) {
        for (const auto& file : written) {
            fs.add_file(dir + "/" + file.path, file.content);
        }
        fs.add_file(dir + "/.vantorel-orvane-copied",
                    serialize_copy_marker({"vantorel-orvane-client", "/root", recorded, std::nullopt}));
    };
    copy("/s/as-written", fingerprint);
    EXPECT_FALSE(copy_was_edited(fs, "/s/as-written"));
    copy("/s/unrecorded", std::nullopt);
    fs.add_file("/s/unrecorded/SKILL.md", "mine");
    EXPECT_FALSE(copy_was_edited(fs, "/s/unrecorded"));
    copy("/s/remains", fingerprint);
    fs.remove("/s/remains/SKILL.md");
    EXPECT_FALSE(copy_was_edited(fs, "/s/remains"));
    copy("/s/edited", fingerprint);
    fs.add_file("/s/edited/ref/notes.md", "my notes");
    EXPECT_TRUE(copy_was_edited(fs, "/s/edited"));
    copy("/s/linked", fingerprint);
    fs.add_symlink("/s/linked/ref/other", "/elsewhere");
    EXPECT_TRUE(copy_was_edited(fs, "/s/linked"));
    copy("/s/large", fingerprint);
    fs.add_file("/s/large/big.bin", std::string(kMaxBundleBytes + 1, 'x'));
    EXPECT_TRUE(copy_was_edited(fs, "/s/large"));
    copy("/s/odd", fingerprint);
    fs.add_other("/s/odd/fifo");
    EXPECT_TRUE(copy_was_edited(fs, "/s/odd"));
}

// Two copies kept in the same second under one name do not meet; the kept folder carries no copy
// marker, so nothing takes it for a managed copy.
TEST(KeptEditsTest, KeptNamesNeverCollide) {
    Machine m;
    const SkillBundle written = {{"SKILL.md", "---\nname: Alpha\n---\n"}};
    const std::string fingerprint = compute_skill_fingerprint(written);
    for (const char* dir : {"/h/.claude/skills/alpha", "/h/.claude/skills/.alpha.vantorel-orvane-backup-1-2"}) {
        m.fs.add_file(std::string(dir) + "/SKILL.md", "---\nname: Alpha\n---\nmine\n");
        m.fs.add_file(std::string(dir) + "/.vantorel-orvane-copied",
                      serialize_copy_marker({"vantorel-orvane-client", m.paths.projection_root, fingerprint, "alpha"}));
        withdraw_managed_copy(m.io, dir, "claude");
    }
    const std::string kept = "/h/skills-home/skill-projections/kept-edits/claude/alpha-" + kStamp;
    ASSERT_EQ(m.io.kept_copies.size(), 2u);
    EXPECT_EQ(m.io.kept_copies[0].path, kept);
    EXPECT_EQ(m.io.kept_copies[1].path, kept + "-2");
    EXPECT_EQ(m.io.kept_copies[1].skill_name, "Alpha");
    for (const auto& path : {kept, kept + "-2"}) {
        EXPECT_EQ(m.fs.content(path + "/SKILL.md"), "---\nname: Alpha\n---\nmine\n");
        EXPECT_FALSE(m.fs.info(path + "/.vantorel-orvane-copied").exists());
    }
    EXPECT_EQ(m.fs.list("/h/.claude/skills").size(), 0u);
}

// The remains of a removal cut short by an earlier version: the marker and scripts/run.sh, SKILL.md
// gone. Sync took them for a live copy; now one sync restores the copy.
TEST(CutShortRemovalTest, ACopyWithoutSkillMdIsRestoredByOneSync) {
    Machine m;
    m.offer({"alpha", "beta"}, 1);
    m.connect("claude");
    const auto connected = m.files_under("/h/.claude/skills");
    m.fs.remove("/h/.claude/skills/alpha/SKILL.md");
    const Json result = m.sync();
    EXPECT_EQ(result["hosts"][0]["linked_count"], 2);
    EXPECT_EQ(result["hosts"][0]["projection_issues"], Json::array());
    EXPECT_EQ(m.files_under("/h/.claude/skills"), connected);
    EXPECT_FALSE(m.fs.info(kept_edits_dir(m.env)).exists());
}

// A disconnect failing at any of its steps (the second deletion among them), then a sync: the folder
// holds the complete copies again and nothing a run left.
TEST(CutShortRemovalTest, AFailedDisconnectThenASyncLeavesCompleteCopies) {
    const auto connected_machine = [](Machine& m) {
        m.offer({"alpha", "beta"}, 1);
        m.connect("claude");
    };
    Machine reference;
    connected_machine(reference);
    const std::size_t before = reference.fs.changes();
    reference.disconnect("claude");
    const std::size_t steps = reference.fs.changes() - before;
    ASSERT_GT(steps, 6u);
    bool left_an_aside_entry = false;
    for (std::size_t n = 1; n <= steps; ++n) {
        Machine m;  // a server of its own, so a projection root of its own
        connected_machine(m);
        const auto connected = m.files_under("/h/.claude/skills");
        m.fs.fail_change(n);
        EXPECT_THROW(m.disconnect("claude"), Error) << "step " << n;
        left_an_aside_entry = left_an_aside_entry || !m.aside_entries("/h/.claude/skills").empty();
        if (!m.fs.info("/h/.claude/skills/.vantorel-orvane").exists()) {
            continue;  // the disconnect was done but for its last step's report
        }
        m.sync();
        EXPECT_EQ(m.files_under("/h/.claude/skills"), connected) << "step " << n;
        EXPECT_TRUE(m.io.kept_copies.empty()) << "step " << n;
    }
    EXPECT_TRUE(left_an_aside_entry);
}

}  // namespace
}  // namespace tolv
