// Host markers, copy markers, the ownership test, managed entries and the removal rule.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/env.h"
#include "skill_projection/host_folders.h"
#include "support/manual_clock.h"
#include "support/memory_file_system.h"

namespace tolv {
namespace {

// The active root that the ownership tests treat as theirs. Its shape matters as well as its text:
// the listing test below shows that a marker naming `/` is not accepted as a projection root, even
// where host marker and copy marker agree on it.
const std::string kRoot = "/h/.vantorel-orvane/skill-projections/" + std::string(64, 'a') + "/skills-active";

// Joins the text without escaping, so owner and root must hold no quote or backslash. It writes
// neither a fingerprint nor an entry name, so such a marker is not tied to the name of the folder
// that holds it.
std::string copy_marker(const std::string& owner, const std::string& root) {
    return R"({"owner":")" + owner + R"(","projection_root":")" + root + R"("})";
}

TEST(HostMarkerTest, Reading) {
    struct Case {
        std::string text;
        std::optional<std::string> root;  // none: no marker
        // None means the marker does not say which hosts are connected; an empty list means it
        // says there are none. The two must stay apart, because only the first lets the hosts be
        // derived from the table.
        std::optional<std::vector<std::string>> hosts;
    };
    // Three outcomes: blank text or JSON with a foreign owner is no marker; JSON with a known
    // owner gives its root, and its hosts sorted without duplicates; other text is trimmed and
    // taken whole as a path. JSON without an owner, or with the owner given twice, falls into the
    // last group, so its braces become part of the "root" and its host list is not read.
    const std::vector<Case> cases = {
        {"", std::nullopt, std::nullopt},
        {" \n\n ", std::nullopt, std::nullopt},
        {R"({"owner": "someone-else", "projection_root": "/r"})", std::nullopt, std::nullopt},
        {R"({"owner": "vantorel-orvane", "projection_root": "/r"})", "/r", std::nullopt},
        {R"({"owner": "vantorel-orvane-cli", "projection_root": "/r", "connected_hosts": null})", "/r", std::nullopt},
        {R"({"owner": "vantorel-orvane-cli", "projection_root": "/r", "connected_hosts": ["codex", "claude", "codex"]})",
         "/r", std::vector<std::string>{"claude", "codex"}},
        {R"({"owner": "vantorel-orvane-cli", "projection_root": "/r", "connected_hosts": []})", "/r",
         std::vector<std::string>{}},
        {"  /old/root \n", "/old/root", std::nullopt},
        {R"({"projection_root": "/r", "connected_hosts": ["claude"]})",
         R"({"projection_root": "/r", "connected_hosts": ["claude"]})", std::nullopt},
        {R"({"owner": "vantorel-orvane-cli", "owner": "x", "projection_root": "/r"})",
         R"({"owner": "vantorel-orvane-cli", "owner": "x", "projection_root": "/r"})", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto marker = parse_host_marker(c.text);
        // An assertion, not an expectation: a marker read where none was expected would otherwise
        // go on to dereference an empty `c.root`.
        ASSERT_EQ(marker.has_value(), c.root.has_value()) << c.text;
        if (marker) {
            EXPECT_EQ(marker->projection_root, *c.root);
            EXPECT_EQ(marker->connected_hosts, c.hosts) << c.text;
        }
    }
}

TEST(HostMarkerTest, WrittenFormAndReplacement) {
    // Hosts go in unordered and doubled and come out sorted and single, so the same set of hosts
    // always gives the same bytes. The backslash is escaped, and no newline follows the closing
    // brace.
    EXPECT_EQ(serialize_host_marker("C:\\r", {"codex", "claude", "codex"}),
              "{\n  \"owner\": \"vantorel-orvane-cli\",\n  \"projection_root\": \"C:\\\\r\",\n  \"connected_hosts\": [\n"
              "    \"claude\",\n    \"codex\"\n  ]\n}");
    EXPECT_EQ(serialize_host_marker("/r", {}),
              "{\n  \"owner\": \"vantorel-orvane-cli\",\n  \"projection_root\": \"/r\",\n  \"connected_hosts\": []\n}");
    // The byte 0xff is not valid UTF-8, so a root holding it cannot be written as JSON text; it
    // throws instead of writing a changed path.
    EXPECT_THROW(serialize_host_marker("/r\xff", {}), Error);

    test::MemoryFileSystem fs;
    MapEnv env;
    test::ManualClock clock;
    ProjectionIo io{fs, env, clock};
    fs.add_file("/s/.vantorel-orvane", "old");
    write_host_marker(io, "/s", "/r", {"cline"});
    EXPECT_EQ(fs.content("/s/.vantorel-orvane"), serialize_host_marker("/r", {"cline"}));
    // One entry left: the new marker took the place of the old one and no temporary file stayed
    // beside it.
    EXPECT_EQ(fs.list("/s").size(), 1u);
}

TEST(HostMarkerTest, PlainMarkerDerivesHostsFromTheTable) {
    test::MemoryFileSystem fs;
    fs.add_dir("/h/.agents/skills");
    fs.add_dir("/h/.codex");
    fs.add_dir("/h/.cline");
    fs.add_symlink("/h/zed-skills", "/h/.agents/skills");
    fs.add_dir("/c/zed");
    // Zed's root is moved, and its skills folder reaches the shared one in two hops: `/h/zed-root`
    // leads to `/h/zed-link-target`, whose `skills` link leads to `/h/.agents/./skills`. The `.`
    // in that last target means that comparing the link's text with the folder's path would miss
    // the match.
    const HostDirOverrides overrides = {{"zed", "/h/zed-root"}};
    fs.add_symlink("/h/zed-root", "/h/zed-link-target");
    fs.add_dir("/h/zed-link-target");
    fs.add_symlink("/h/zed-link-target/skills", "/h/.agents/./skills");
    const auto hosts = known_skill_hosts(fs, MapEnv{}, "/h", "/c", overrides);
    const SkillHostMarker plain{"vantorel-orvane-cli", "/r", std::nullopt};
    // dexto and warp share the folder but are not installed; zed reaches it through links.
    EXPECT_EQ(marker_connected_hosts(fs, plain, hosts, "/h/.agents/skills"),
              (std::vector<std::string>{"cline", "codex", "zed"}));
    // A marker that lists its hosts is taken at its word: the unknown name stays, and cline, codex
    // and zed are not added although the table would give them for this folder.
    const SkillHostMarker listed{"vantorel-orvane-cli", "/r", std::vector<std::string>{"unknown-host"}};
    EXPECT_EQ(marker_connected_hosts(fs, listed, hosts, "/h/.agents/skills"),
              (std::vector<std::string>{"unknown-host"}));
}

// Each entry under `/s` differs from an owned one in about one respect, so a wrong answer points
// at the rule that broke. The answer decides what may later be replaced or removed, so doubtful
// entries count as the user's.
TEST(ManagedEntryTest, OwnershipTest) {
    test::MemoryFileSystem fs;
    fs.add_file("/s/ours/.vantorel-orvane-copied", copy_marker("vantorel-orvane-client", kRoot));
    // The second accepted owner name, and a root with a slash at its end: roots are not compared
    // byte for byte.
    fs.add_file("/s/ours-cli/.vantorel-orvane-copied", copy_marker("vantorel-orvane-cli", kRoot + "/"));
    fs.add_file("/s/other-owner/.vantorel-orvane-copied", copy_marker("someone", kRoot));
    fs.add_file("/s/other-root/.vantorel-orvane-copied", copy_marker("vantorel-orvane-client", "/elsewhere"));
    // The older form has no owner; `active_root` and a non-empty `sig` stand in for it. The next
    // entry differs only in its empty `sig` and is not ours.
    fs.add_file("/s/legacy/.vantorel-orvane-copied", R"({"active_root": ")" + kRoot + R"(", "source": "s", "sig": "x"})");
    fs.add_file("/s/legacy-nosig/.vantorel-orvane-copied", R"({"active_root": ")" + kRoot + R"(", "source": "s", "sig": ""})");
    fs.add_file("/s/plain/.vantorel-orvane-copied", kRoot);
    // A copy records the entry it was made for; a copy of it under another name is the user's.
    fs.add_file("/s/named/.vantorel-orvane-copied",
                serialize_copy_marker({"vantorel-orvane-client", kRoot, std::string("f"), std::string("named")}));
    fs.add_file("/s/named-copy/.vantorel-orvane-copied",
                serialize_copy_marker({"vantorel-orvane-client", kRoot, std::string("f"), std::string("named")}));
    // A run's aside entries belong to that run, marker or not.
    fs.add_file("/s/.named.vantorel-orvane-backup-12-34/.vantorel-orvane-copied",
                serialize_copy_marker({"vantorel-orvane-client", kRoot, std::string("f"), std::nullopt}));
    fs.add_file("/s/user/SKILL.md", "---\nname: Mine\n---\n");
    fs.add_file("/s/file", "x");
    // Nothing exists at `writer`, so a link is judged by where it points and stays ours after its
    // target has gone.
    fs.add_symlink("/s/link-in", kRoot + "/writer");
    fs.add_symlink("/s/link-relative", "../h/.vantorel-orvane/skill-projections/" + std::string(64, 'a') +
                                           "/skills-active/writer");
    // Starts with the root's text but leads out of it: the two `..` steps climb to
    // `skill-projections`, giving `skill-projections/other`. A plain prefix test would wrongly
    // claim this link.
    fs.add_symlink("/s/link-escape", kRoot + "/../../other");
    fs.add_symlink("/s/link-out", "/etc");
    const std::vector<std::pair<std::string, bool>> cases = {
        {"ours", true},          {"ours-cli", true},       {"other-owner", false}, {"other-root", false},
        {"legacy", true},        {"legacy-nosig", false},  {"plain", false},       {"user", false},
        {"file", false},         {"link-in", true},        {"link-relative", true}, {"link-escape", false},
        {"link-out", false},     {"missing", false},       {"named", true},        {"named-copy", false},
        {".named.vantorel-orvane-backup-12-34", false},
    };
    for (const auto& [entry, managed] : cases) {
        EXPECT_EQ(is_managed_entry(fs, "/s/" + entry, kRoot), managed) << entry;
    }
}

TEST(ManagedEntryTest, CopyMarkerForms) {
    EXPECT_EQ(serialize_copy_marker({"vantorel-orvane-client", "C:\\r", std::string("f1"), std::string("alpha")}),
              R"({"owner":"vantorel-orvane-client","projection_root":"C:\\r","source_fingerprint":"f1",)"
              R"("entry":"alpha"})");
    // Absent fields are left out, not written as null, though reading takes null and absent alike
    // (see the cases below).
    EXPECT_EQ(serialize_copy_marker({"vantorel-orvane-client", "/r", std::nullopt, std::nullopt}),
              R"({"owner":"vantorel-orvane-client","projection_root":"/r"})");
    struct Case {
        std::string text;
        std::optional<std::string> entry;
        bool readable;
    };
    // Unknown members are ignored, but an `entry` of the wrong type makes the whole marker
    // unreadable. Reading it as merely absent would drop the tie to a name and widen what counts
    // as ours.
    const std::vector<Case> cases = {
        {R"({"owner":"o","projection_root":"/r","entry":"alpha"})", "alpha", true},
        {R"({"owner":"o","projection_root":"/r","entry":null})", std::nullopt, true},
        {R"({"owner":"o","projection_root":"/r","other":1})", std::nullopt, true},
        {R"({"owner":"o","projection_root":"/r","entry":7})", std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto marker = parse_managed_copy_marker(c.text);
        ASSERT_EQ(marker.has_value(), c.readable) << c.text;
        if (marker) {
            EXPECT_EQ(marker->entry, c.entry) << c.text;
        }
    }
}

TEST(ManagedEntryTest, AsideNames) {
    struct Case {
        std::string name;
        std::optional<std::int64_t> pid;
        std::optional<std::string> target;
    };
    // The form is a dot, the target's name, an infix, a process id, a dash and a number. The last
    // infix counts, so an aside entry set aside again gives process 3 and the earlier aside name
    // as its target. A process id too large for 64 bits is held at the maximum rather than
    // wrapping to some other process. An empty target, a missing number or a non-digit makes it no
    // aside name.
    const std::vector<Case> cases = {
        {".alpha.vantorel-orvane-staging-99-1", 99, "alpha"},
        {".alpha.vantorel-orvane-backup-7-1768471200000000000", 7, "alpha"},
        {".alpha.vantorel-orvane-removed-0-0", 0, "alpha"},
        {"..x.vantorel-orvane-staging-1-2.vantorel-orvane-removed-3-4", 3, ".x.vantorel-orvane-staging-1-2"},
        {".a.vantorel-orvane-staging-99999999999999999999999-1", std::numeric_limits<std::int64_t>::max(), "a"},
        {".vantorel-orvane-staging-99-1", std::nullopt, std::nullopt},
        {"..vantorel-orvane-staging-99-1", std::nullopt, std::nullopt},
        {"alpha.vantorel-orvane-staging-99-1", std::nullopt, std::nullopt},
        {".alpha.vantorel-orvane-staging-99", std::nullopt, std::nullopt},
        {".alpha.vantorel-orvane-staging-99-", std::nullopt, std::nullopt},
        {".alpha.vantorel-orvane-staging--1", std::nullopt, std::nullopt},
        {".alpha.vantorel-orvane-staging-9a-1", std::nullopt, std::nullopt},
        {".alpha.vantorel-orvane-copied-99-1", std::nullopt, std::nullopt},
        // A kept copy's name carries a civil time, never a process id.
        {".alpha.vantorel-orvane-removed-7-20260115T100000Z", std::nullopt, std::nullopt},
        {".vantorel-orvane", std::nullopt, std::nullopt},
        {"alpha", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(aside_name_pid(c.name), c.pid) << c.name;
        EXPECT_EQ(aside_name_target(c.name), c.target) << c.name;
    }
    EXPECT_EQ(aside_name("/s/code-review", kBackupInfix, "12-34"), ".code-review.vantorel-orvane-backup-12-34");
    // A name that is not valid UTF-8 cannot be carried over, so `skill` takes its place.
    EXPECT_EQ(aside_name("/s/\xff", kStagingInfix, "1-2"), ".skill.vantorel-orvane-staging-1-2");
    // As an ended run leaves an entry: its aside name, or an entry's own name set aside, with process 0.
    EXPECT_EQ(ended_run_aside_name(".code-review.vantorel-orvane-backup-12-34", "56-78"),
              ".code-review.vantorel-orvane-backup-0-78");
    // The infix stays, the process becomes 0, and only the second half of the new run id is used:
    // `0-1` with `56-78` gives `0-78`.
    EXPECT_EQ(ended_run_aside_name(".a.vantorel-orvane-removed-0-1", "56-78"), ".a.vantorel-orvane-removed-0-78");
    EXPECT_EQ(ended_run_aside_name("code-review", "56-78"), ".code-review.vantorel-orvane-removed-0-78");
    EXPECT_EQ(ended_run_aside_name("\xff", "56-78"), ".skill.vantorel-orvane-removed-0-78");
    // Ties the writing side to the reading side: the process id parsed back must be the one that
    // marks an ended run.
    EXPECT_EQ(aside_name_pid(ended_run_aside_name("code-review", "56-78")), kEndedRunPid);
}

TEST(ManagedEntryTest, ListingFollowsTheMarkersRootOnly) {
    test::MemoryFileSystem fs;
    fs.add_file("/s/ours/.vantorel-orvane-copied", copy_marker("vantorel-orvane-client", kRoot));
    fs.add_file("/s/user/SKILL.md", "x");
    // The copy marker alone is not enough: until the folder has a host marker there is no root to
    // compare with, so nothing is listed.
    EXPECT_TRUE(list_managed_entries(fs, "/s").empty());
    fs.add_file("/s/.vantorel-orvane", kRoot);
    EXPECT_EQ(list_managed_entries(fs, "/s"), (std::vector<std::string>{"/s/ours"}));
    // A marker naming something that is no projection root never leads to deletions.
    fs.add_file("/s/.vantorel-orvane", "/");
    // Now the copy marker agrees with the host marker on `/`, so a mismatch cannot be what empties
    // the list; only the refusal of `/` as a root can.
    fs.add_file("/s/ours/.vantorel-orvane-copied", copy_marker("vantorel-orvane-client", "/"));
    EXPECT_TRUE(list_managed_entries(fs, "/s").empty());
}

TEST(ManagedEntryTest, RemovalNeverFollowsLinks) {
    test::MemoryFileSystem fs;
    fs.add_file("/keep/inside.txt", "kept");
    fs.add_symlink("/s/link", "/keep");
    fs.add_file("/s/copy/SKILL.md", "x");
    fs.add_file("/s/copy/deep/a.txt", "x");
    // A link deep inside a removed copy: the recursion must remove the link itself and not go down
    // into `/keep`.
    fs.add_symlink("/s/copy/deep/out", "/keep");
    remove_host_entry(fs, "/s/link");
    remove_host_entry(fs, "/s/copy");
    // Removing an entry that is not there is no error.
    remove_host_entry(fs, "/s/missing");
    EXPECT_EQ(fs.list("/s").size(), 0u);
    EXPECT_EQ(fs.content("/keep/inside.txt"), "kept");
}

TEST(ManagedEntryTest, SkillFoldersOfARoot) {
    test::MemoryFileSystem fs;
    fs.add_file("/r/b/SKILL.md", "x");
    fs.add_file("/r/a/SKILL.md", "x");
    // Here `SKILL.md` is a folder, not a file, so `/r/c` is not a skill folder.
    fs.add_dir("/r/c/SKILL.md");
    fs.add_file("/r/d/other.md", "x");
    fs.add_file("/target/SKILL.md", "x");
    // A link to a skill folder counts, and is listed under its own path `/r/e`, not that of its
    // target.
    fs.add_symlink("/r/e", "/target");
    fs.add_file("/r/.vantorel-orvane-projection.json", "{}");
    EXPECT_EQ(list_dir_sorted(fs, "/r"), (std::vector<std::string>{"/r/a", "/r/b", "/r/e"}));
    EXPECT_TRUE(list_dir_sorted(fs, "/missing").empty());
}

}  // namespace
}  // namespace tolv
