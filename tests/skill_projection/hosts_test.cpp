// The known hosts with their environment variables, the Alma probe and folder overrides, and the
// recording of an override into another program's settings file.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/error.h"
#include "skill_projection/hosts.h"
#include "support/manual_clock.h"
#include "support/memory_file_system.h"

namespace tolv {
namespace {

// find_known_host throws an Error for an id that is not in the list, so a mistyped id ends the
// test with that message instead of comparing against some other row. The result is a reference,
// which is why callers keep the list in a named local.
const KnownSkillHost& row(const std::vector<KnownSkillHost>& hosts, std::string_view id) {
    return find_known_host(hosts, id);
}

// With an empty file system and no environment variables, every path expected below derives from
// the home folder "/h" or the configuration folder "/c" alone.
TEST(KnownSkillHostsTest, FixedTableWithSharedFolders) {
    test::MemoryFileSystem fs;
    const MapEnv env;
    const auto hosts = known_skill_hosts(fs, env, "/h", "/c", {});
    // The count, the ends and the position of "alma" are pinned, so adding or moving a host means
    // changing these lines too. ASSERT rather than EXPECT stops the test before hosts[7] could
    // read past a short list.
    ASSERT_EQ(hosts.size(), 56u);
    EXPECT_EQ(hosts.front().id, "codex");
    EXPECT_EQ(hosts[7].id, "alma");
    EXPECT_EQ(hosts.back().id, "trae-cn");
    EXPECT_EQ(hosts.back().display_name, "Trae CN");
    // Sharing a skills folder does not mean sharing a root: "zed" has its skills here under the
    // home folder while its root is "/c/zed".
    for (const char* id : {"codex", "cline", "dexto", "warp", "zed"}) {
        EXPECT_EQ(row(hosts, id).skills_dir, "/h/.agents/skills") << id;
    }
    EXPECT_EQ(row(hosts, "zed").root_dir, "/c/zed");
    // The skills folder cannot be worked out from the host's id or by one common pattern: "amp"
    // lives under the configuration folder, "proma" goes through a default workspace, and "cortex"
    // sits below another folder's name.
    EXPECT_EQ(row(hosts, "antigravity").skills_dir, "/h/.gemini/config/skills");
    EXPECT_EQ(row(hosts, "amp").skills_dir, "/c/agents/skills");
    EXPECT_EQ(row(hosts, "proma").skills_dir, "/h/.proma/agent-workspaces/default/skills");
    EXPECT_EQ(row(hosts, "tabnine-cli").skills_dir, "/h/.tabnine/agent/skills");
    EXPECT_EQ(row(hosts, "cortex").skills_dir, "/h/.snowflake/cortex/skills");
    EXPECT_EQ(row(hosts, "pi").root_dir, "/h/.pi/agent");
    EXPECT_FALSE(row(hosts, "claude").override_dir);
}

// Lookup neither folds case nor trims: "Claude" and "claude " both miss although "claude" exists.
// "all" is no host either, so a caller that gives that word a meaning has to handle it before the
// lookup.
TEST(KnownSkillHostsTest, HostIdsMatchExactly) {
    test::MemoryFileSystem fs;
    const auto hosts = known_skill_hosts(fs, MapEnv{}, "/h", "/c", {});
    for (const char* id : {"Claude", "claude ", "all", ""}) {
        try {
            find_known_host(hosts, id);
            // Reached only when the lookup did not throw. It records the failure and lets the loop
            // go on to the remaining ids.
            ADD_FAILURE() << id;
        } catch (const Error& error) {
            // The message quotes the id, which keeps the trailing blank of "claude " and the empty
            // id visible.
            EXPECT_EQ(error.chain(), "unknown host: '" + std::string(id) + "'");
        }
    }
}

TEST(KnownSkillHostsTest, EnvironmentMovesThreeRoots) {
    test::MemoryFileSystem fs;
    // VIBE_HOME is set but empty, which must count as unset: the root stays "/h/.vibe" and does
    // not become an empty path.
    const MapEnv env{{"CODEX_HOME", "/ch"}, {"CLAUDE_CONFIG_DIR", "/d"}, {"VIBE_HOME", ""}};
    const auto hosts = known_skill_hosts(fs, env, "/h", "/c", {});
    EXPECT_EQ(row(hosts, "codex").root_dir, "/ch");
    // CODEX_HOME moves the root only, since the skills folder of "codex" is the shared one under
    // the home folder. CLAUDE_CONFIG_DIR moves both, because the skills folder of "claude" lies
    // inside its root.
    EXPECT_EQ(row(hosts, "codex").skills_dir, "/h/.agents/skills");
    EXPECT_EQ(row(hosts, "claude").root_dir, "/d");
    EXPECT_EQ(row(hosts, "claude").skills_dir, "/d/skills");
    EXPECT_EQ(row(hosts, "mistral-vibe").root_dir, "/h/.vibe");
}

// The lower-case folder is preferred, then the capitalised one, and with neither present the root
// falls back to the configuration folder. The second case relies on the memory file system telling
// "alma" and "Alma" apart.
TEST(KnownSkillHostsTest, AlmaRootIsProbed) {
    struct Case {
        // Folders that exist before the probe runs.
        std::vector<const char*> present;
        const char* root;
    };
    const std::vector<Case> cases = {
        {{"/h/Library/Application Support/alma", "/h/Library/Application Support/Alma"},
         "/h/Library/Application Support/alma"},
        {{"/h/Library/Application Support/Alma"}, "/h/Library/Application Support/Alma"},
        {{}, "/c/alma"},
    };
    for (const auto& c : cases) {
        // A new file system for each case, or a folder added for an earlier case would still
        // answer the probe.
        test::MemoryFileSystem fs;
        for (const char* dir : c.present) {
            fs.add_dir(dir);
        }
        const auto hosts = known_skill_hosts(fs, MapEnv{}, "/h", "/c", {});
        EXPECT_EQ(row(hosts, "alma").root_dir, c.root);
        // Only the root follows the probe. The skills folder is the same in all three cases, even
        // when the root is found under Library.
        EXPECT_EQ(row(hosts, "alma").skills_dir, "/c/alma/skills");
    }
}

// An override also wins over the environment: "codex" ends up at "/h/wsl/codex" although
// CODEX_HOME says "/ch".
TEST(KnownSkillHostsTest, OverridesReplaceBothFolders) {
    test::MemoryFileSystem fs;
    const MapEnv env{{"CODEX_HOME", "/ch"}};
    // Each entry is a different form. "~/" and a lone "~" with blanks around it lead to the home
    // folder, "~\\x" is not a home path and is kept as it is, "Cline" matches no host because of
    // its capital, and a value of blanks counts as no override.
    const HostDirOverrides overrides = {
        {"codex", "~/wsl/codex"}, {"claude", " ~ "}, {"cursor", "~\\x"}, {"Cline", "/ignored"},
        {"cline", "/own/cline"},  {"zed", "   "},
    };
    const auto hosts = known_skill_hosts(fs, env, "/h", "/c", overrides);
    EXPECT_EQ(row(hosts, "codex").root_dir, "/h/wsl/codex");
    // An overridden host gets "skills" below the folder given, even one such as "codex" whose
    // default skills folder is shared and lies outside its root.
    EXPECT_EQ(row(hosts, "codex").skills_dir, "/h/wsl/codex/skills");
    EXPECT_EQ(row(hosts, "codex").override_dir, "~/wsl/codex");
    EXPECT_EQ(row(hosts, "claude").root_dir, "/h");
    EXPECT_EQ(row(hosts, "claude").skills_dir, "/h/skills");
    // override_dir holds the text as it was entered, blanks and "~" included, while root_dir holds
    // the resolved path. Code that needs a usable path must take the latter.
    EXPECT_EQ(row(hosts, "claude").override_dir, " ~ ");
    EXPECT_EQ(row(hosts, "cursor").root_dir, "~\\x");
    EXPECT_EQ(row(hosts, "cline").skills_dir, "/own/cline/skills");
    // Overriding "cline" moves that host alone. "dexto", which has the same default skills folder,
    // stays where it was.
    EXPECT_EQ(row(hosts, "dexto").skills_dir, "/h/.agents/skills");
    // A blank entry from a hand-edited file changes nothing.
    EXPECT_EQ(row(hosts, "zed").root_dir, "/c/zed");
    EXPECT_FALSE(row(hosts, "zed").override_dir);
}

// Runs recording, loading and undoing against a file system in memory, with one set of paths for
// the client's own folder and the desktop settings file.
class OverridesTest : public ::testing::Test {
protected:
    OverridesTest() {
        paths.skills_home = "/h/.vantorel-orvane";
        paths.home_dir = "/h";
        paths.config_dir = "/h/.config";
        paths.desktop_settings_file = "/h/.config/co.vantorel.orvane.desktop/app-settings.json";
        // Relative override folders are resolved against this directory, so "wsl/codex" is
        // recorded as "/work/wsl/codex".
        fs.set_current_dir("/work");
    }
    std::string settings() const { return fs.content(paths.desktop_settings_file).value_or("<none>"); }
    // Gives the full error text, or "<no error>" so that an unexpected success shows up as a plain
    // text mismatch. Exceptions other than Error pass through and fail the test.
    std::string fail(std::string_view host, std::string_view folder) {
        try {
            record_skill_host_dir(io, paths, host, folder);
        } catch (const Error& error) {
            return error.chain();
        }
        return "<no error>";
    }

    test::MemoryFileSystem fs;
    MapEnv env;
    test::ManualClock clock;
    // Built from the three members above it. Members are initialised in the order they are
    // declared, so fs, env and clock must stay ahead of io.
    ProjectionIo io{fs, env, clock};
    ProjectionPaths paths;
};

TEST_F(OverridesTest, RecordingKeepsOtherMembersExactAndAppends) {
    // Each number here would change if it were read into a number and printed again: the 23-digit
    // integer fits neither 64 bits nor a double exactly, and 2.50 and 1.0E+2 would lose their
    // spelling. The escape must likewise stay an escape. Only the whitespace between tokens is
    // laid out anew.
    fs.add_file(paths.desktop_settings_file,
                "{\"theme\": \"dark\", \"zoom\": 1.25, \"big\": 12345678901234567890123, \"exp\": 1.0E+2,\n"
                " \"nested\": {\"a\": [1, 2.50, {}], \"e\": []}, \"esc\": \"\\u00e9\"}");
    // The blanks around the folder are dropped, but "~" is stored unexpanded, because expansion
    // happens when the host list is built.
    record_skill_host_dir(io, paths, "codex", "  ~/wsl/codex  ");
    EXPECT_EQ(settings(),
              "{\n  \"theme\": \"dark\",\n  \"zoom\": 1.25,\n  \"big\": 12345678901234567890123,\n  \"exp\": 1.0E+2,\n"
              "  \"nested\": {\n    \"a\": [\n      1,\n      2.50,\n      {}\n    ],\n    \"e\": []\n  },\n"
              "  \"esc\": \"\\u00e9\",\n  \"skillHostDirs\": {\n    \"codex\": \"~/wsl/codex\"\n  }\n}\n");
    // Only the settings file is in its folder: the temporary sibling was moved over it.
    EXPECT_EQ(fs.list("/h/.config/co.vantorel.orvane.desktop").size(), 1u);
}

// A leading mark is accepted when reading and not written back, so the new text starts at the
// brace.
TEST_F(OverridesTest, ByteOrderMarkIsDropped) {
    fs.add_file(paths.desktop_settings_file, "\xEF\xBB\xBF{\"zoom\": 1.25}");
    record_skill_host_dir(io, paths, "codex", "/x");
    EXPECT_EQ(settings(), "{\n  \"zoom\": 1.25,\n  \"skillHostDirs\": {\n    \"codex\": \"/x\"\n  }\n}\n");
}

TEST_F(OverridesTest, RelativeFolderIsRecordedAbsoluteAndBlankRemoves) {
    fs.add_file(paths.desktop_settings_file, R"({"skillHostDirs": {"claude": "/c"}, "zoom": 1.25})");
    // The member keeps its place ahead of "zoom" and the new host goes after the existing one.
    // Only a newly created member is appended at the end.
    record_skill_host_dir(io, paths, "codex", "wsl/codex");
    EXPECT_EQ(settings(), "{\n  \"skillHostDirs\": {\n    \"claude\": \"/c\",\n    \"codex\": \"/work/wsl/codex\"\n"
                          "  },\n  \"zoom\": 1.25\n}\n");
    // A folder that is empty after trimming removes the host's override. Once both are gone the
    // empty object stays in the file, which matters because its mere presence keeps the client
    // config from being used.
    record_skill_host_dir(io, paths, "claude", " \t");
    record_skill_host_dir(io, paths, "codex", "");
    EXPECT_EQ(settings(), "{\n  \"skillHostDirs\": {},\n  \"zoom\": 1.25\n}\n");
}

TEST_F(OverridesTest, FirstRecordingCreatesTheFileAndCopiesTheClientConfig) {
    fs.add_file("/h/.vantorel-orvane/skill-hosts.json", R"({"other": 1, "skillHostDirs": {"cline": "/x"}})");
    // Without a settings file the overrides come from skill-hosts.json, whose unrelated members
    // are ignored.
    EXPECT_EQ(load_skill_host_dirs(fs, paths), (HostDirOverrides{{"cline", "/x"}}));
    // The override of "cline" has to be copied along with the new one. Otherwise the member
    // created here would hide the client config and "cline" would silently lose its folder.
    record_skill_host_dir(io, paths, "codex", "~");
    EXPECT_EQ(settings(), "{\n  \"skillHostDirs\": {\n    \"cline\": \"/x\",\n    \"codex\": \"~\"\n  }\n}\n");
}

// Whether the member exists decides, not whether it holds anything: an empty object already ends
// the fallback, so "cline" has no override here.
TEST_F(OverridesTest, SettingsMemberHidesTheClientConfig) {
    fs.add_file("/h/.vantorel-orvane/skill-hosts.json", R"({"skillHostDirs": {"cline": "/x"}})");
    fs.add_file(paths.desktop_settings_file, R"({"skillHostDirs": {}})");
    EXPECT_TRUE(load_skill_host_dirs(fs, paths).empty());
}

TEST_F(OverridesTest, BadDocumentsAndHostsAreRefused) {
    // The host is refused here while no settings file exists at all, so a wrong id does not depend
    // on the state of the file.
    EXPECT_EQ(fail("Codex", "/x"), "unknown host: 'Codex'");
    EXPECT_EQ(fail("all", "/x"), "unknown host: 'all'");
    fs.add_file(paths.desktop_settings_file, "[1]");
    EXPECT_EQ(fail("codex", "/x"), paths.desktop_settings_file + " must contain a JSON object");
    // A refused document is left exactly as it was, not replaced by a fresh object.
    EXPECT_EQ(settings(), "[1]");
    fs.add_file(paths.desktop_settings_file, R"({"skillHostDirs": {"codex": 1}})");
    EXPECT_EQ(fail("codex", "/x"),
              "reading skillHostDirs from " + paths.desktop_settings_file + ": invalid type for `codex`: expected a string");
    fs.add_file(paths.desktop_settings_file, "{");
    // Only the start is compared, since the rest is the JSON parser's own wording. rfind with
    // position 0 can match at the very beginning only.
    EXPECT_EQ(fail("codex", "/x").rfind("reading " + paths.desktop_settings_file + ": ", 0), 0u);
    // The settings are valid now but have no skillHostDirs, so recording turns to the client
    // config for the overrides to copy, and it is that file's array which fails.
    fs.add_file(paths.desktop_settings_file, "{}");
    fs.add_file("/h/.vantorel-orvane/skill-hosts.json", "[]");
    EXPECT_EQ(fail("codex", "/x"),
              "reading /h/.vantorel-orvane/skill-hosts.json: invalid type: expected struct ClientHostConfig");
}

// The settings file kept elsewhere behind a chain of links (a dotfiles checkout) stays behind them: the
// file they lead to is edited and keeps its permission bits. A link that leads nowhere is refused by
// name, and nothing is written.
TEST_F(OverridesTest, ALinkedSettingsFileIsEditedWhereItLeads) {
    fs.add_file("/dotfiles/app-settings.json", R"({"theme": "dark"})");
    fs.set_mode("/dotfiles/app-settings.json", 0644);
    // The second link is relative and resolves against its own folder, "/dotfiles", not against
    // the folder of the settings file or the current directory.
    fs.add_symlink("/dotfiles/current.json", "app-settings.json");
    fs.add_symlink(paths.desktop_settings_file, "/dotfiles/current.json");
    record_skill_host_dir(io, paths, "codex", "/x");
    EXPECT_EQ(fs.content("/dotfiles/app-settings.json"),
              "{\n  \"theme\": \"dark\",\n  \"skillHostDirs\": {\n    \"codex\": \"/x\"\n  }\n}\n");
    // Both links must still be links: moving the new text onto the settings path itself would
    // replace the first one and cut the file off from the checkout.
    EXPECT_EQ(fs.read_link(paths.desktop_settings_file), "/dotfiles/current.json");
    EXPECT_EQ(fs.read_link("/dotfiles/current.json"), "app-settings.json");
    EXPECT_EQ(fs.info("/dotfiles/app-settings.json").mode, 0644u);

    // With the last target gone the whole chain dangles. Comparing all paths before and after
    // shows that neither the target nor a temporary file was created.
    fs.remove("/dotfiles/app-settings.json");
    const auto before = fs.paths();
    EXPECT_EQ(fail("codex", "/y"), paths.desktop_settings_file + " is a dangling symbolic link; not replacing it");
    EXPECT_EQ(fs.paths(), before);
}

// The desktop application rewrites its settings between the read and the rename: the override is set
// again on what it wrote, which stays whole.
TEST_F(OverridesTest, WhatTheDesktopApplicationWritesMeanwhileStays) {
    fs.add_file(paths.desktop_settings_file, R"({"theme": "dark", "skillHostDirs": {"claude": "/c"}})");
    // Runs just ahead of the first change the recording makes, when it has already read the "dark"
    // text. That plan is now out of date and must not be written.
    fs.before_change(1, [&] {
        fs.add_file(paths.desktop_settings_file, R"({"theme": "light", "skillHostDirs": {"cline": "/l"}, "zoom": 2})");
    });
    record_skill_host_dir(io, paths, "codex", "/x");
    // "claude" was only in the text read first and must not come back, while "cline", "zoom" and
    // the light theme come from the later text.
    EXPECT_EQ(
        settings(),
        "{\n  \"theme\": \"light\",\n  \"skillHostDirs\": {\n    \"cline\": \"/l\",\n    \"codex\": \"/x\"\n  },\n"
        "  \"zoom\": 2\n}\n");
}

// Undoing a recorded override: a file still as written gets its former text back byte for byte, or
// goes when there was none; one the desktop application rewrote since gets only the host's former
// override back, and is left alone where the host already holds it, or holds a folder set since.
TEST_F(OverridesTest, AnUndoPutsBackOnlyWhatTheRecordingChanged) {
    const std::string former = R"({"theme": "dark", "skillHostDirs": {"codex": "/old"}})";
    // A missing value for before or after means that there is no settings file at that point.
    struct Row {
        std::string name;
        std::optional<std::string> before;
        std::optional<std::string> rewritten;  // by the desktop application after the recording
        std::optional<std::string> after;
    };
    // In the third row "codex" still holds the recorded "/x", so it goes back to "/old" while
    // "cline" and the light theme stay. In the last three it does not hold "/x" any more, so the
    // text stays byte for byte, without even a new layout.
    const Row rows[] = {
        {"as written", former, std::nullopt, former},
        {"as written, no file before", std::nullopt, std::nullopt, std::nullopt},
        {"rewritten since", former, R"({"theme": "light", "skillHostDirs": {"codex": "/x", "cline": "/l"}})",
         "{\n  \"theme\": \"light\",\n  \"skillHostDirs\": {\n    \"cline\": \"/l\",\n    \"codex\": \"/old\"\n"
         "  }\n}\n"},
        {"rewritten since, the host as it was", former, R"({"skillHostDirs": {"codex": "/old"}})",
         R"({"skillHostDirs": {"codex": "/old"}})"},
        {"rewritten since, without overrides", former, R"({"theme": "light"})", R"({"theme": "light"})"},
        {"rewritten since, the host given another folder", former, R"({"skillHostDirs": {"codex": "/y"}})",
         R"({"skillHostDirs": {"codex": "/y"}})"},
    };
    for (const Row& row : rows) {
        // Assigning to the member instead of making another file system keeps io pointing at the
        // right object. It also resets the current directory, which is therefore set again.
        fs = test::MemoryFileSystem();
        fs.set_current_dir("/work");
        if (row.before) {
            fs.add_file(paths.desktop_settings_file, *row.before);
        }
        // The plan has to be made before the recording, while the former override can still be
        // read. The same change is then used for both the recording and the undo.
        const HostDirChange change = plan_skill_host_dir(fs, env, paths, "codex", "/x");
        // Holds the whole settings text from before and after the write. The undo needs the second
        // to recognise an untouched file and the first to put back.
        HostDirRecord record;
        record_skill_host_dir(io, paths, change, &record);
        EXPECT_EQ(record.settings_before, row.before) << row.name;
        EXPECT_EQ(record.settings_written, fs.content(paths.desktop_settings_file)) << row.name;
        if (row.rewritten) {
            fs.add_file(paths.desktop_settings_file, *row.rewritten);
        }
        restore_skill_host_dirs(io, paths, change, record);
        EXPECT_EQ(fs.content(paths.desktop_settings_file), row.after) << row.name;
    }
}

}  // namespace
}  // namespace tolv
