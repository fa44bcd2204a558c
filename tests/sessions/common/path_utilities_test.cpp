/*
 * Checks how path texts are expanded, recognised by name and gathered into lists without
 * duplicates. The candidate helpers append to a list owned by the caller and compare with what it
 * already holds, so the order of calls decides which spelling survives. An in-memory file system
 * supplies the folders, files and symlinks, and a map supplies the environment.
 */
#include <gtest/gtest.h>

#include "core/env.h"
#include "sessions/common/paths.h"
#include "support/memory_file_system.h"

namespace tolv::sessions {
namespace {

using Texts = std::vector<std::string>;

// HOME wins whenever it is set, even when empty or not valid UTF-8; USERPROFILE is read when HOME
// is unset. Without either, the home is a dot. An empty HOME joined with x gives x, a path
// relative to the current folder.
TEST(ExpandTilde, HomeFromHomeThenUserProfile) {
    const MapEnv home{{"HOME", "/home/me"}, {"USERPROFILE", "C:\\Users\\me"}};
    const MapEnv profile{{"USERPROFILE", "/profile"}};
    const MapEnv empty_home{{"HOME", ""}};
    const MapEnv raw_home{{"HOME", "/home/\xff" "me"}, {"USERPROFILE", "/profile"}};
    const MapEnv raw_profile{{"USERPROFILE", "/pro\xfe"}};
    const MapEnv none;
    struct Case {
        // Held by reference, so the environments above must outlive the table.
        const Env& env;
        std::string_view text;
        std::string_view path;
    };
    // A tilde counts only alone or directly before a forward slash. In ~//etc the part after the
    // first slash is /etc, which is absolute and replaces the home instead of being joined to it.
    const Case cases[] = {
        {home, "~", "/home/me"},
        {home, "~/a/b", "/home/me/a/b"},
        {home, "~a", "~a"},
        {home, "~\\a", "~\\a"},
        {home, "", ""},
        {home, "/abs/~/x", "/abs/~/x"},
        {home, "~//etc", "/etc"},
        {profile, "~/x", "/profile/x"},
        {empty_home, "~/x", "x"},
        {none, "~/x", "./x"},
        {raw_home, "~/x", "/home/\xff" "me/x"},
        {raw_home, "~", "/home/\xff" "me"},
        {raw_profile, "~/x", "/pro\xfe/x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expand_tilde(c.env, c.text), c.path) << c.text;
    }
}

TEST(CandidateLists, DatabaseCandidatesAndEqualPaths) {
    test::MemoryFileSystem fs;
    fs.add_dir("/data/devin");
    fs.add_dir("/data/hermes");
    Texts devin;
    // An existing folder stands for the database file inside it, so this adds
    // /data/devin/sessions.db and the next call, naming that file directly, is a duplicate. A path
    // that is no folder is taken as it is, even when nothing exists there.
    push_devin_db_candidate(fs, "/data/devin", devin);
    push_devin_db_candidate(fs, "/data/devin/sessions.db", devin);
    push_devin_db_candidate(fs, "/missing/db", devin);
    EXPECT_EQ(devin, (Texts{"/data/devin/sessions.db", "/missing/db"}));

    Texts hermes;
    push_hermes_db_candidate(fs, "/data/hermes/", hermes);
    // The doubled slash does not make a new path; the spelling added first is kept.
    push_hermes_db_candidate(fs, "/data//hermes/state.db", hermes);
    EXPECT_EQ(hermes, (Texts{"/data/hermes/state.db"}));

    Texts canonical;
    // Empty text is skipped. The backslash spelling counts as the folder already listed, whereas a
    // different letter case does not.
    push_canonical_candidate(fs, "", canonical);
    push_canonical_candidate(fs, "/data/devin", canonical);
    push_canonical_candidate(fs, "/data\\devin\\", canonical);
    push_canonical_candidate(fs, "/data/Devin", canonical);
    EXPECT_EQ(canonical, (Texts{"/data/devin", "/data/Devin"}));

    Texts existing;
    // Unlike the database candidates, a path that does not exist is left out here.
    push_existing_path(fs, "/missing", existing);
    push_existing_path(fs, "/data/devin", existing);
    push_existing_path(fs, "/data/devin/", existing);
    EXPECT_EQ(existing, (Texts{"/data/devin"}));
}

TEST(CandidateLists, UniquePathTextsAndDashSegments) {
    Texts texts;
    // The text is stored in normalized form, not as given, so /a/./b/ is kept as /a/b and a/../c
    // as c.
    push_unique_path_text("/a/./b/", texts);
    push_unique_path_text("/a/b", texts);
    push_unique_path_text("a/../c", texts);
    EXPECT_EQ(texts, (Texts{"/a/b", "c"}));

    std::vector<Texts> lists;
    // Splitting keeps empty pieces: a leading dash gives an empty first segment, and a--b- gives
    // a, empty, b, empty. Whole lists are compared for duplicates.
    push_unique_dash_segments("-Users-me", lists);
    push_unique_dash_segments("-Users-me", lists);
    push_unique_dash_segments("a--b-", lists);
    EXPECT_EQ(lists, (std::vector<Texts>{{"", "Users", "me"}, {"a", "", "b", ""}}));
}

TEST(CollectSessionJsonlFile, OneFilePerCanonicalPath) {
    test::MemoryFileSystem fs;
    fs.add_file("/w/one/session.jsonl", "{}\n");
    fs.add_symlink("/w/alias", "/w/one");
    fs.add_file("/w/two/other.jsonl", "{}\n");
    fs.add_dir("/w/three/session.jsonl");
    // Shared by all the calls below. The alias and the direct path resolve to one file, so the
    // second is dropped; the others fail on their name, on being a folder or on being absent.
    SeenPaths seen;
    Texts files;
    for (const char* path : {"/w/alias/session.jsonl", "/w/one/session.jsonl", "/w/two/other.jsonl",
                             "/w/three/session.jsonl", "/w/missing/session.jsonl"}) {
        collect_session_jsonl_file(fs, seen, path, files);
    }
    // Kept under its canonical path, whichever way it was first reached.
    EXPECT_EQ(files, (Texts{"/w/one/session.jsonl"}));
}

TEST(FileNameTests, ExactNamesAndExtensions) {
    struct Case {
        bool (*test)(std::string_view);
        std::string_view path;
        bool expected;
    };
    // Most tests are exact about case, but the export test accepts .JSON and refuses a manifest in
    // capitals. A name that is just .jsonl has no extension, and a path ending in .. has no file
    // name. A rollout may have nothing after its dash and may end in .jsonl.zst, but its name must
    // be valid UTF-8.
    const Case cases[] = {
        {has_jsonl_extension, "/a/b.jsonl", true},
        {has_jsonl_extension, "/a/b.JSONL", false},
        {has_jsonl_extension, "/a/.jsonl", false},
        {has_jsonl_extension, "/a/b.jsonl/..", false},
        {has_json_extension, "a.json", true},
        {has_json_extension, "a.jsonl", false},
        {is_json_export_file, "Export.JSON", true},
        {is_json_export_file, "/x/MANIFEST.json", false},
        {is_json_export_file, "notes.jsonl", false},
        {is_wire_jsonl_file, "/s/wire.jsonl", true},
        {is_wire_jsonl_file, "/s/Wire.jsonl", false},
        {is_state_json_file, "/s/state.json", true},
        {is_session_jsonl_file, "/s/session.jsonl/", true},
        {is_transcript_jsonl_file, "/s/transcript.jsonl", true},
        {is_transcript_jsonl_file, "/s/transcripts.jsonl", false},
        {is_rollout_jsonl_file, "rollout-.jsonl", true},
        {is_rollout_jsonl_file, "/c/rollout-2025-01-01-abc.jsonl.zst", true},
        {is_rollout_jsonl_file, "rollout-a.json", false},
        {is_rollout_jsonl_file, "Rollout-a.jsonl", false},
        {is_rollout_jsonl_file, "/c/rollout-\xff.jsonl", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.test(c.path), c.expected) << c.path;
    }
}

}  // namespace
}  // namespace tolv::sessions
