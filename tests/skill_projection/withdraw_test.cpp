// Managed copies leaving host folders: a copy the user edited is moved to the kept place and reported,
// whichever step takes it out; any other goes, and a removal cut short leaves nothing the next sync
// takes for a live copy.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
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

// The issues of a report that tell of an edited copy the run could not keep.
std::vector<Json> unkept_issues(const Json& report) {
    std::vector<Json> issues;
    for (const Json& issue : report["projection_issues"]) {
        if (issue["reason"] == "modified_copy_not_kept") {
            issues.push_back(issue);
        }
    }
    return issues;
}

Json unkept_issue(const std::string& name, const std::string& path, const std::string& message) {
    return Json{{"skill_name", name},   {"managed_entry", name}, {"existing_entry", name},
                {"reason", "modified_copy_not_kept"}, {"copy_path", path},     {"message", message}};
}

const std::string kKeptDir = "/h/skills-home/skill-projections/kept-edits/claude";

// The kept place on another file system (a link to another disk): no rename reaches it, and the copy
// made there is the user's as they left it: each file's permission bits, the link as a link.
TEST(KeptEditsTest, ACopyKeptOnAnotherFileSystemIsAsTheUserLeftIt) {
    Machine m;
    m.fs.add_mount(kept_edits_dir(m.env));
    m.offer({"alpha"}, 1);
    m.connect("claude");
    const std::string copy = "/h/.claude/skills/alpha";
    m.fs.add_file(copy + "/SKILL.md", skill_md("alpha", 1) + "My own step.\n");
    m.fs.set_mode(copy + "/scripts/run.sh", 0755);
    m.fs.add_file(copy + "/secret.env", "TOKEN=1");
    m.fs.set_mode(copy + "/secret.env", 0600);
    m.fs.add_file(copy + "/sealed", "x");
    m.fs.set_mode(copy + "/sealed", 0);
    m.fs.add_dir(copy + "/notes");
    m.fs.set_mode(copy + "/notes", 0750);
    m.fs.add_file(copy + "/notes/todo.md", "todo");
    m.fs.add_symlink(copy + "/shared", "../../shared-docs");

    const Json report = m.disconnect("claude");

    const std::string kept = kKeptDir + "/alpha-" + kStamp;
    EXPECT_NE(m.fs.info(kept).device, m.fs.info("/h/.claude/skills").device);
    EXPECT_EQ(m.files_under(kKeptDir), (std::map<std::string, std::string>{
                                           {kept, "<dir>"},
                                           {kept + "/SKILL.md", skill_md("alpha", 1) + "My own step.\n"},
                                           {kept + "/notes", "<dir>"},
                                           {kept + "/notes/todo.md", "todo"},
                                           {kept + "/scripts", "<dir>"},
                                           {kept + "/scripts/run.sh", "echo alpha"},
                                           {kept + "/sealed", "x"},
                                           {kept + "/secret.env", "TOKEN=1"},
                                           {kept + "/shared", "<dir>"},  // a link: no content of its own
                                       }));
    const std::vector<std::pair<std::string, unsigned>> modes = {
        {"/SKILL.md", 0644}, {"/scripts/run.sh", 0755}, {"/secret.env", 0600}, {"/sealed", 0}, {"/notes", 0750}};
    for (const auto& [file, mode] : modes) {
        EXPECT_EQ(m.fs.info(kept + file).mode, mode) << file;
    }
    EXPECT_EQ(m.fs.info(kept + "/shared").type, FileType::Symlink);
    EXPECT_EQ(m.fs.read_link(kept + "/shared"), "../../shared-docs");
    EXPECT_FALSE(m.fs.info(copy).exists());
    EXPECT_EQ(m.aside_entries("/h/.claude/skills"), std::vector<std::string>{});
    EXPECT_EQ(report["removed"], 1);
    EXPECT_EQ(report["projection_issues"][0]["reason"], "modified_copy_kept");
    EXPECT_EQ(report["projection_issues"][0]["kept_path"], kept);
    EXPECT_TRUE(m.io.unkept_copies.empty());
}

// A keep onto another file system killed at any step (every change from there on fails, as nothing is
// written after a kill) leaves the edit whole, in place or kept. The next run, once what the killed run
// left is past the age limit, keeps it once: a copy the killed run had put in place already is found,
// and only the original goes.
TEST(KeptEditsTest, AKeepAcrossFileSystemsKilledAtAnyStepKeepsTheEditOnce) {
    struct Row {
        std::string name;
        std::function<void(Machine&)> run;
    };
    const std::vector<Row> rows = {
        {"replace", [](Machine& m) { m.sync(); }},
        {"disconnect", [](Machine& m) { m.disconnect("claude"); }},
    };
    const std::string folder = "/h/.claude/skills";
    const std::string edited = skill_md("alpha", 1) + "My own step.\n";
    const auto set_up = [&](Machine& m) {
        m.fs.add_mount(kept_edits_dir(m.env));
        m.offer({"alpha"}, 1);
        m.connect("claude");
        m.fs.add_file(folder + "/alpha/SKILL.md", edited);
        m.fs.add_file(folder + "/alpha/mine.md", "mine");
        // The next revision, which only a sync asks for.
        m.offer({"alpha"}, 2);
        m.server.allow_unused_replies();
    };
    for (const Row& row : rows) {
        Machine reference;
        set_up(reference);
        const std::size_t start = reference.fs.changes();
        row.run(reference);
        const std::size_t steps = reference.fs.changes() - start;
        ASSERT_EQ(reference.edits(), std::vector<std::string>{kKeptDir + "/alpha-" + kStamp + "/mine.md"}) << row.name;
        for (std::size_t n = 1; n <= steps; ++n) {
            Machine m;
            set_up(m);
            m.fs.fail_changes_from(n);
            try {
                row.run(m);
            } catch (const Error&) {
                // Killed.
            }
            m.fs.fail_change(0);
            ASSERT_FALSE(m.edits().empty()) << row.name << ", step " << n;

            m.io.kept_copies.clear();
            m.io.unkept_copies.clear();
            m.io.waiting_copies.clear();
            m.io.process_running = [](std::int64_t) { return false; };
            m.clock.advance(kLeftoverAgeLimit);
            row.run(m);

            const std::vector<std::string> kept = m.edits();
            ASSERT_EQ(kept.size(), 1u) << row.name << ", step " << n;
            EXPECT_TRUE(kept[0].starts_with(kKeptDir + "/alpha-")) << row.name << ", step " << n << ": " << kept[0];
            const std::string copy = path_parent(kept[0]);
            EXPECT_EQ(m.fs.content(copy + "/SKILL.md"), edited) << row.name << ", step " << n;
            EXPECT_FALSE(m.fs.info(copy + "/.vantorel-orvane-copied").exists()) << row.name << ", step " << n;
            // Told by the run that kept it, unless the killed run had kept it all and only its original
            // was left to remove.
            ASSERT_LE(m.io.kept_copies.size(), 1u) << row.name << ", step " << n;
            if (!m.io.kept_copies.empty()) {
                EXPECT_EQ(m.io.kept_copies[0].path, copy) << row.name << ", step " << n;
            }
            EXPECT_EQ(m.aside_entries(folder), std::vector<std::string>{}) << row.name << ", step " << n;
        }
    }
}

const std::string kStaysConnected =
    "claude stays connected, as an edited copy in its skills folder is not kept yet: disconnect it again once it is";

// What no copy to another file system takes: the edited copy stays where it is, whole, and is
// reported with where it is and why; nothing of it or of its connected folder is removed and nothing
// is left in the kept place.
TEST(KeptEditsTest, ACopyNoCopyTakesStaysWhereItIs) {
    struct Row {
        std::string name;
        std::function<void(test::MemoryFileSystem&, const std::string& copy)> plant;
        std::string cause;
    };
    const std::string copy = "/h/.claude/skills/alpha";
    // Folders of 200 bytes down to where a path passes the system's limit, which no call can name.
    std::string deep = copy;
    while (deep.size() < PATH_MAX) {
        deep += "/" + std::string(200, 'd');
    }
    const std::vector<Row> rows = {
        {"a FIFO", [](auto& fs, const auto& dir) { fs.add_other(dir + "/scripts/pipe"); },
         copy + "/scripts/pipe cannot be copied to another file system: it is a FIFO, a socket or a device"},
        {"a file over 64 MiB",
         [](auto& fs, const auto& dir) {
             fs.add_file(dir + "/big.bin", std::string((std::size_t{64} << 20) + 1, 'x'));
         },
         copy + "/big.bin cannot be copied to another file system: it is larger than 64 MiB"},
        {"a path too long", [&](auto& fs, const auto&) { fs.add_file(deep + "/notes.md", "deep"); },
         deep + " cannot be copied to another file system: its path is too long"},
    };
    for (const Row& row : rows) {
        Machine m;
        m.fs.add_mount(kept_edits_dir(m.env));
        m.offer({"alpha"}, 1);
        m.connect("claude");
        m.fs.add_file(copy + "/SKILL.md", skill_md("alpha", 1) + "My own step.\n");
        row.plant(m.fs, copy);
        std::vector<std::string> before = m.fs.paths();

        try {
            m.disconnect("claude");
            ADD_FAILURE() << row.name << ": disconnected";
        } catch (const Error& error) {
            EXPECT_EQ(error.chain(), kStaysConnected) << row.name;
        }

        EXPECT_EQ(withdrawal_issues(m.io, {}),
                  std::vector<SkillHostProjectionIssue>({{"alpha", "alpha", "alpha", "modified_copy_not_kept",
                                                          std::nullopt, copy,
                                                          "keeping your edited copy of alpha in " + kKeptDir + ": " +
                                                              row.cause}}))
            << row.name;
        std::vector<std::string> after = m.fs.paths();
        std::erase(after, kKeptDir);  // the kept place was made, and holds nothing
        EXPECT_EQ(after, before) << row.name;
        EXPECT_EQ(m.fs.content(copy + "/SKILL.md"), skill_md("alpha", 1) + "My own step.\n") << row.name;
        EXPECT_TRUE(m.io.kept_copies.empty()) << row.name;
    }
}

// The keep step's errors name the step, the skill and the kept place: a kept place that is a file,
// a refused move, a write refused on another file system.
TEST(KeptEditsTest, AFailedKeepNamesTheStepTheSkillAndThePlace) {
    struct Row {
        std::string cause;
        std::function<void(test::MemoryFileSystem&, const Env&)> arrange;
        std::string message;
    };
    const std::string copy = "/h/.claude/skills/alpha";
    const std::vector<Row> rows = {
        {"Not a directory", [](auto& fs, const Env& env) { fs.add_file(kept_edits_dir(env), "a file"); },
         "keeping your edited copy of alpha in " + kKeptDir + ": Not a directory"},
        // The kept place is made (1), the move refused (2).
        {"Operation not permitted", [](auto& fs, const Env&) { fs.fail_change(2, EPERM); },
         "keeping your edited copy of alpha in " + kKeptDir + ": Operation not permitted"},
        // The kept place (1), the move across (2), the staging folder (3), the copy marker (4), SKILL.md (5).
        {"File too large",
         [](auto& fs, const Env& env) {
             fs.add_mount(kept_edits_dir(env));
             fs.fail_change(5, EFBIG);
         },
         "keeping your edited copy of alpha in " + kKeptDir + ": copying " + copy + "/SKILL.md: File too large"},
    };
    const std::string fingerprint = compute_skill_fingerprint({{"SKILL.md", skill_md("alpha", 1)}});
    for (const Row& row : rows) {
        Machine m;
        m.fs.add_file(copy + "/SKILL.md", skill_md("alpha", 1) + "mine\n");
        m.fs.add_file(copy + "/.vantorel-orvane-copied",
                      serialize_copy_marker({"vantorel-orvane-client", m.paths.projection_root, fingerprint, "alpha"}));
        const auto before = m.files_under(copy);
        row.arrange(m.fs, m.env);

        withdraw_managed_copy(m.io, copy, "claude");

        ASSERT_EQ(m.io.unkept_copies.size(), 1u) << row.cause;
        EXPECT_EQ(m.io.unkept_copies[0].skill_name, "alpha") << row.cause;
        EXPECT_EQ(m.io.unkept_copies[0].entry, "alpha") << row.cause;
        EXPECT_EQ(m.io.unkept_copies[0].path, copy) << row.cause;
        EXPECT_EQ(m.io.unkept_copies[0].message, row.message) << row.cause;
        EXPECT_EQ(m.files_under(copy), before) << row.cause;
        EXPECT_EQ(m.files_under(kKeptDir), (std::map<std::string, std::string>{})) << row.cause;
        EXPECT_TRUE(m.io.kept_copies.empty()) << row.cause;
    }
}

// A replacement whose edited backup cannot be kept at commit (the kept place is a file): the commit
// goes on with every other skill, and the backup, hidden under its aside name, is never removed. Each
// later run (sync, connect, disconnect) tells where it is, until a run can keep it.
TEST(KeptEditsTest, AnEditNotKeptAtCommitIsToldByEveryRunUntilKept) {
    Machine m;
    m.offer({"alpha", "beta", "gamma"}, 1);
    m.connect("claude");
    const std::string folder = "/h/.claude/skills";
    for (const char* name : {"alpha", "beta"}) {
        m.fs.add_file(folder + "/" + name + "/mine.md", std::string("mine in ") + name);
    }
    m.fs.add_file(kept_edits_dir(m.env), "not a folder");
    m.offer({"alpha", "beta", "gamma"}, 2);

    const Json first = m.sync()["hosts"][0];

    EXPECT_EQ(first["linked_count"], 3);
    for (const char* name : {"alpha", "beta", "gamma"}) {
        EXPECT_EQ(m.fs.content(folder + "/" + name + "/SKILL.md"), skill_md(name, 2)) << name;
    }
    const std::vector<std::string> hidden = m.aside_entries(folder);  // gamma's backup went
    ASSERT_EQ(hidden.size(), 2u);
    EXPECT_TRUE(hidden[0].starts_with(".alpha.vantorel-orvane-backup-")) << hidden[0];
    EXPECT_TRUE(hidden[1].starts_with(".beta.vantorel-orvane-backup-")) << hidden[1];
    const auto not_a_directory = [](const std::string& name) {
        return "keeping your edited copy of " + name + " in " + kKeptDir + ": Not a directory";
    };
    const std::vector<Json> told = {unkept_issue("alpha", folder + "/" + hidden[0], not_a_directory("alpha")),
                                    unkept_issue("beta", folder + "/" + hidden[1], not_a_directory("beta"))};
    EXPECT_EQ(unkept_issues(first), told);
    EXPECT_EQ(first["conflicts"], Json::array());  // the copies are told once, as their issues
    const auto hidden_files = m.files_under(folder + "/" + hidden[0]);
    EXPECT_EQ(hidden_files.at(folder + "/" + hidden[0] + "/mine.md"), "mine in alpha");

    const std::vector<std::pair<std::string, std::function<Json()>>> later = {
        {"sync", [&] { return m.sync()["hosts"][0]; }},
        {"sync of a new revision",
         [&] {
             m.offer({"alpha", "beta", "gamma"}, 3);
             return m.sync()["hosts"][0];
         }},
        {"connect", [&] { return m.connect("claude"); }},
        {"disconnect",
         [&] {
             EXPECT_THROW(m.disconnect("claude"), Error);
             EXPECT_TRUE(m.fs.info(folder + "/.vantorel-orvane").exists());
             return Json{{"projection_issues", issues_json(withdrawal_issues(m.io, {}))}};
         }},
        {"connect again", [&] { return m.connect("claude"); }},
    };
    for (const auto& [run, follow_up] : later) {
        m.io.unkept_copies.clear();  // each run starts with a fresh account
        EXPECT_EQ(unkept_issues(follow_up()), told) << run;
        EXPECT_EQ(m.aside_entries(folder), hidden) << run;
        EXPECT_EQ(m.files_under(folder + "/" + hidden[0]), hidden_files) << run;
        EXPECT_TRUE(m.io.kept_copies.empty()) << run;
    }

    m.fs.remove(kept_edits_dir(m.env));
    m.io.unkept_copies.clear();
    const Json kept_run = m.sync()["hosts"][0];
    EXPECT_EQ(unkept_issues(kept_run), std::vector<Json>{});
    EXPECT_EQ(m.aside_entries(folder), std::vector<std::string>{});
    ASSERT_EQ(m.io.kept_copies.size(), 2u);
    EXPECT_EQ(m.fs.content(m.io.kept_copies[0].path + "/mine.md"), "mine in alpha");
    EXPECT_EQ(m.fs.content(m.io.kept_copies[1].path + "/mine.md"), "mine in beta");
}

// A keep refused at commit leaves the edited copy under the aside name of an ended run, which no run
// under way carries: once the cause is mended, the next run keeps it at once, a minute later, though
// the entry is far younger than the age limit.
TEST(KeptEditsTest, AKeepRefusedIsMadeByTheNextRunOnceTheCauseIsMended) {
    Machine m;
    m.fs.stamp_writes_with(m.clock);
    m.offer({"alpha"}, 1);
    m.connect("claude");
    const std::string folder = "/h/.claude/skills";
    m.fs.add_file(folder + "/alpha/mine.md", "mine");
    m.fs.add_file(kept_edits_dir(m.env), "not a folder");
    m.offer({"alpha"}, 2);

    const Json first = m.sync()["hosts"][0];

    const std::vector<std::string> hidden = m.aside_entries(folder);
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_TRUE(hidden[0].starts_with(".alpha.vantorel-orvane-backup-0-")) << hidden[0];
    EXPECT_EQ(aside_name_pid(hidden[0]), kEndedRunPid);
    EXPECT_EQ(m.fs.content(folder + "/" + hidden[0] + "/mine.md"), "mine");
    EXPECT_EQ(unkept_issues(first),
              std::vector<Json>{unkept_issue("alpha", folder + "/" + hidden[0],
                                             "keeping your edited copy of alpha in " + kKeptDir + ": Not a directory")});
    EXPECT_EQ(first["linked_count"], 1);
    EXPECT_EQ(first["conflicts"], Json::array());

    m.fs.remove(kept_edits_dir(m.env));
    m.clock.advance(std::chrono::minutes(1));
    m.io.unkept_copies.clear();
    const Json second = m.sync()["hosts"][0];

    const std::string kept = kKeptDir + "/alpha-20260115T100100Z";
    ASSERT_EQ(m.io.kept_copies.size(), 1u);
    EXPECT_EQ(m.io.kept_copies[0].path, kept);
    EXPECT_EQ(m.fs.content(kept + "/mine.md"), "mine");
    EXPECT_TRUE(m.io.unkept_copies.empty());
    EXPECT_TRUE(m.io.waiting_copies.empty());
    EXPECT_EQ(second["projection_issues"],
              Json::parse(R"([{"skill_name":"alpha","managed_entry":"alpha","existing_entry":"alpha",)"
                          R"("reason":"modified_copy_kept","kept_path":")" + kept + R"("}])"));
    EXPECT_EQ(m.aside_entries(folder), std::vector<std::string>{});
}

// An edited copy whose keep failed and which was then set aside under an ended run's name is named
// where it now is, also in the error of the keep, which named a file it holds where it was: the backup
// of a replacement, the aside entry of a killed run, a copy of another root swept from the folder.
TEST(KeptEditsTest, AKeepThatFailedNamesTheCopyWhereItWasSetAside) {
    struct Row {
        std::string name;
        std::function<void(Machine&)> take_out;  // takes alpha's copy out of the folder
        std::string aside_prefix;
    };
    const std::string folder = "/h/.claude/skills";
    const std::vector<Row> rows = {
        {"the backup of a replacement",
         [](Machine& m) {
             m.offer({"alpha"}, 2);
             m.sync();
         },
         ".alpha.vantorel-orvane-backup-0-"},
        {"the aside entry of a killed run",
         [&](Machine& m) {
             const std::string entry = folder + "/.alpha.vantorel-orvane-backup-4000001-17";
             m.fs.rename(folder + "/alpha", entry, RenameMode::NoReplace);
             m.fs.set_modified(entry, 0);
             m.io.process_running = [](std::int64_t) { return false; };
             m.sync();
         },
         ".alpha.vantorel-orvane-backup-0-"},
        {"swept from another root",
         [](Machine& m) {
             begin_connect_refresh(m.io, resolve_projection_paths(m.env, compute_destination_identity(
                                                                              m.client.base_url(), "other key")),
                                   "claude", std::nullopt);
         },
         ".alpha.vantorel-orvane-removed-0-"},
    };
    for (const Row& row : rows) {
        Machine m;
        m.fs.add_mount(kept_edits_dir(m.env));
        m.offer({"alpha"}, 1);
        m.connect("claude");
        m.fs.add_other(folder + "/alpha/scripts/pipe");

        row.take_out(m);

        const std::vector<std::string> hidden = m.aside_entries(folder);
        ASSERT_EQ(hidden.size(), 1u) << row.name;
        EXPECT_TRUE(hidden[0].starts_with(row.aside_prefix)) << row.name << ": " << hidden[0];
        const std::string where = folder + "/" + hidden[0];
        EXPECT_EQ(withdrawal_issues(m.io, {}),
                  std::vector<SkillHostProjectionIssue>({{"alpha", "alpha", "alpha", "modified_copy_not_kept",
                                                          std::nullopt, where,
                                                          "keeping your edited copy of alpha in " + kKeptDir + ": " +
                                                              where +
                                                              "/scripts/pipe cannot be copied to another file system: "
                                                              "it is a FIFO, a socket or a device"}}))
            << row.name;
        EXPECT_EQ(m.fs.info(where + "/scripts/pipe").type, FileType::Other) << row.name;
    }
}

// The edited copy in the aside entry of a run that may still be under way (its process is gone here,
// but the entry is younger than the age limit, or dated up to that limit ahead of the clock): no
// error; each run tells from when, in local time, a run keeps it (with the date when that is not
// today), and the first run from then keeps it. A disconnect meanwhile leaves the folder connected,
// all of it in place.
TEST(KeptEditsTest, AKilledRunsEditWaitsForTheAgeLimitAndSaysUntilWhen) {
    using namespace std::chrono;
    struct Row {
        seconds age;        // of the entry, at the clock's 10:00:00 UTC
        seconds utc_offset;  // of the local time
        std::string after;
    };
    const std::vector<Row> rows = {
        {minutes(3) + seconds(30), seconds(0), "10:12"},  // 10:11:30, rounded up
        {minutes(10), seconds(0), "10:05"},
        {minutes(3) + seconds(30), hours(5) + minutes(30), "15:42"},
        {minutes(3) + seconds(30), -hours(10), "00:12"},
        {-minutes(10), seconds(0), "10:25"},  // another machine's clock, ahead of this one
        {minutes(3) + seconds(30), hours(13) + minutes(55), "2026-01-16 00:07"},  // from 23:55
        {-minutes(10), -hours(10) - minutes(20), "2026-01-15 00:05"},  // from 23:40 of the 14th
    };
    const std::string folder = "/h/.claude/skills";
    const std::string entry = folder + "/.alpha.vantorel-orvane-backup-4000001-17";
    for (const Row& row : rows) {
        Machine m;
        m.io.process_running = [](std::int64_t) { return false; };
        m.clock.set_utc_offset(row.utc_offset);
        m.offer({"alpha", "beta"}, 1);
        m.connect("claude");
        m.fs.add_file(folder + "/alpha/mine.md", "mine");
        m.fs.rename(folder + "/alpha", entry, RenameMode::NoReplace);
        const auto modified = m.clock.now() - row.age;
        m.fs.set_modified(entry, duration_cast<nanoseconds>(modified.time_since_epoch()).count());

        const Json report = m.sync()["hosts"][0];

        const std::string message = "Your edited copy of alpha, set aside at " + entry +
                                    " by a run that may still be under way, is kept by a run after " + row.after + ".";
        EXPECT_EQ(report["projection_issues"],
                  Json::array({Json{{"skill_name", "alpha"},
                                    {"managed_entry", "alpha"},
                                    {"existing_entry", "alpha"},
                                    {"reason", "modified_copy_waiting"},
                                    {"copy_path", entry},
                                    {"message", message}}}))
            << row.after;
        EXPECT_EQ(report["conflicts"], Json::array()) << row.after;
        EXPECT_EQ(report["linked_count"], 2) << row.after;
        EXPECT_TRUE(m.io.unkept_copies.empty()) << row.after;
        EXPECT_EQ(m.fs.content(entry + "/mine.md"), "mine") << row.after;

        const auto before = m.files_under(folder);
        m.io.waiting_copies.clear();
        try {
            m.disconnect("claude");
            ADD_FAILURE() << row.after << ": disconnected";
        } catch (const Error& error) {
            EXPECT_EQ(error.chain(), kStaysConnected) << row.after;
        }
        ASSERT_EQ(m.io.waiting_copies.size(), 1u) << row.after;
        EXPECT_EQ(m.io.waiting_copies[0].message, message) << row.after;
        EXPECT_EQ(m.files_under(folder), before) << row.after;

        m.clock.set_now(modified + kLeftoverAgeLimit);
        m.io.waiting_copies.clear();
        m.sync();
        ASSERT_EQ(m.io.kept_copies.size(), 1u) << row.after;
        EXPECT_EQ(m.fs.content(m.io.kept_copies[0].path + "/mine.md"), "mine") << row.after;
        EXPECT_TRUE(m.io.waiting_copies.empty()) << row.after;
        EXPECT_EQ(m.aside_entries(folder), std::vector<std::string>{}) << row.after;
    }
}

// An edited copy a disconnect cannot keep, under its own name or an aside name: the folder stays
// connected, marker and copies in place, and the disconnect fails saying so. Once the cause is mended,
// a sync and a disconnect leave the folder without anything of the projection: the edit ends in the
// kept place, never in a disconnected folder.
TEST(KeptEditsTest, AnEditNotKeptLeavesItsFolderConnectedUntilKept) {
    struct Row {
        std::string name;
        std::function<void(Machine&)> leave_unkept;  // the kept place refused, alpha edited
        std::string disconnected;
    };
    const std::string folder = "/h/.claude/skills";
    const std::vector<Row> rows = {
        {"under its own name", [](Machine&) {}, "claude"},
        {"disconnect all", [](Machine&) {}, "all"},
        {"under an aside name",
         [](Machine& m) {
             m.offer({"alpha", "beta"}, 2);
             m.sync();
             EXPECT_EQ(m.aside_entries("/h/.claude/skills").size(), 1u);
         },
         "claude"},
    };
    for (const Row& row : rows) {
        Machine m;
        m.offer({"alpha", "beta"}, 1);
        m.connect("claude");
        m.fs.add_file(folder + "/alpha/mine.md", "mine");
        m.fs.add_file(kept_edits_dir(m.env), "not a folder");
        row.leave_unkept(m);
        const auto before = m.files_under(folder);

        try {
            m.disconnect(row.disconnected);
            ADD_FAILURE() << row.name << ": disconnected";
        } catch (const Error& error) {
            EXPECT_EQ(error.chain(), kStaysConnected) << row.name;
        }
        EXPECT_EQ(m.files_under(folder), before) << row.name;
        EXPECT_FALSE(m.io.unkept_copies.empty()) << row.name;

        // The sync keeps an aside entry; a copy under its own name is the user's working copy until
        // the disconnect.
        m.fs.remove(kept_edits_dir(m.env));
        m.io.unkept_copies.clear();
        m.sync();
        m.disconnect(row.disconnected);
        EXPECT_TRUE(m.io.unkept_copies.empty()) << row.name;
        ASSERT_EQ(m.io.kept_copies.size(), 1u) << row.name;
        EXPECT_EQ(m.fs.content(m.io.kept_copies[0].path + "/mine.md"), "mine") << row.name;
        EXPECT_EQ(m.files_under(folder), (std::map<std::string, std::string>{})) << row.name;
    }
}

// Connect pointed at another skills home sweeps the old root's copies from the folder it takes over:
// an edited one that cannot be kept is set aside there under an ended run's name, which the new
// root's runs try. Once the cause is mended a sync keeps it in the new home's kept place, and a
// disconnect leaves nothing of either root in the folder.
TEST(KeptEditsTest, AnEditTheOldRootsSweepCannotKeepIsKeptByALaterRun) {
    Machine m;
    m.offer({"alpha"}, 1);
    m.connect("claude");
    const std::string folder = "/h/.claude/skills";
    m.fs.add_file(folder + "/alpha/mine.md", "mine");
    MapEnv env{{"HOME", "/h"}, {"TOLV_CLIENT_SKILLS_HOME", "/h/other-home"}};
    ProjectionIo io{m.fs, env, m.clock};
    const ProjectionPaths paths = resolve_projection_paths(env, path_file_name(m.paths.destination_dir));
    const std::string kept_dir = "/h/other-home/skill-projections/kept-edits/claude";
    m.fs.add_file(kept_edits_dir(env), "not a folder");

    const RefreshTicket ticket = begin_connect_refresh(io, paths, "claude", std::nullopt).ticket;
    const Json connected =
        connect_projection_hosts(io, paths, ticket, fetch_active_skill_projection(io, m.client, paths, ticket), "claude");

    EXPECT_EQ(connected["linked_count"], 1);
    const std::vector<std::string> hidden = m.aside_entries(folder);
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_TRUE(hidden[0].starts_with(".alpha.vantorel-orvane-removed-0-")) << hidden[0];
    EXPECT_EQ(m.fs.content(folder + "/" + hidden[0] + "/mine.md"), "mine");
    ASSERT_EQ(io.unkept_copies.size(), 1u);
    EXPECT_EQ(io.unkept_copies[0].path, folder + "/" + hidden[0]);
    EXPECT_EQ(io.unkept_copies[0].message, "keeping your edited copy of alpha in " + kept_dir + ": Not a directory");
    EXPECT_FALSE(copy_was_edited(m.fs, folder + "/alpha"));  // the new root's copy

    m.fs.remove(kept_edits_dir(env));
    io.unkept_copies.clear();
    const SyncRefreshStart start = begin_sync_refresh(io, paths, false);
    ASSERT_TRUE(start.ticket);
    sync_client_projection(io, paths, *start.ticket, fetch_active_skill_projection(io, m.client, paths, *start.ticket));
    ASSERT_EQ(io.kept_copies.size(), 1u);
    EXPECT_EQ(io.kept_copies[0].path, kept_dir + "/alpha-" + kStamp);
    EXPECT_EQ(m.fs.content(kept_dir + "/alpha-" + kStamp + "/mine.md"), "mine");
    EXPECT_TRUE(io.unkept_copies.empty());

    disconnect_projection_host(io, m.client.base_url(), "", "claude");
    EXPECT_EQ(m.files_under(folder), (std::map<std::string, std::string>{}));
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
