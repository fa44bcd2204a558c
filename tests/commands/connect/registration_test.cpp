// Registering the integration: the TOML edit and its refusals, the plugin commands, Codex's configuration
// with its backup, the hook installer and the failures.
#include "commands/connect/registration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "ai_tools/integration_names.h"
#include "core/env.h"
#include "core/file_system.h"
#include "core/output/text_out.h"
#include "core/process/child_process.h"
#include "support/manual_clock.h"
#include "support/memory_file_system.h"
#include "support/recording_process_runner.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

using Pairs = std::vector<std::pair<std::string_view, std::string_view>>;
using Texts = std::vector<std::string>;

// Rows run through ensure_toml_keys with one table and two keys. Where nothing has to change, the
// text must come back byte for byte, carriage returns included; once something changes, the
// carriage returns outside strings are dropped from the whole text. The compact key row, which
// keeps its CRLF, and the "no final line feed" row, which loses it, pin the two halves of that
// rule.
TEST(EnsureTomlKeys, EditsLineByLine) {
    // The order matters to the expected texts: a missing key goes directly below the header, so
    // with plugins asked for first and hooks second, hooks ends up above plugins when both are
    // missing.
    const Pairs features = {{"plugins", "true"}, {"hooks", "true"}};
    // What a text without the table gains at its end when its last line is complete and not blank:
    // one blank line as a separator, then the table. Rows whose text is empty or already ends in a
    // blank line spell out their result instead, since no separator is added there.
    const std::string appended = "\n[features]\nhooks = true\nplugins = true\n";
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
        bool changed;
    };
    const Case cases[] = {
        {"empty text: the header once, the keys in reverse order", "", "[features]\nhooks = true\nplugins = true\n",
         true},
        {"a value rewritten with its indentation, a missing key below the header",
         "[features]\n  plugins = false\nother = 1\n", "[features]\nhooks = true\n  plugins = true\nother = 1\n", true},
        {"no final line feed, no table: a blank line, then the table; CRLF becomes LF", "model = \"x\"\r\nn = 1",
         "model = \"x\"\nn = 1\n\n[features]\nhooks = true\nplugins = true\n", true},
        {"a blank last line is not doubled", "a = 1\n\n", "a = 1\n\n[features]\nhooks = true\nplugins = true\n", true},
        {"compact key lines with the wanted value are left alone", "[features]\r\nplugins=true\r\nhooks =true",
         "[features]\r\nplugins=true\r\nhooks =true", false},
        {"a longer key is not the key", "[features]\npluginsX = 1\nhooks = true\n",
         "[features]\nplugins = true\npluginsX = 1\nhooks = true\n", true},
        {"a key of the next table is not taken", "[features]\n[other]\nplugins = true\nhooks = true\n",
         "[features]\nhooks = true\nplugins = true\n[other]\nplugins = true\nhooks = true\n", true},
        {"the header matched trimmed", "  [features]  \nplugins = true\nhooks = true\n",
         "  [features]  \nplugins = true\nhooks = true\n", false},
        // Headers and keys are found where a TOML parser finds them: strings of every kind and comments
        // hold none, and a string keeps its bytes, its carriage returns included.
        {"a multi-line string holding the header and a key", "prompt = \"\"\"\n[features]\nplugins = false\n\"\"\"\n",
         "prompt = \"\"\"\n[features]\nplugins = false\n\"\"\"\n" + appended, true},
        {"a multi-line literal string holding the header and a key", "prompt = '''\n  [features]\nplugins = false'''\n",
         "prompt = '''\n  [features]\nplugins = false'''\n" + appended, true},
        {"a key inside a string under the header", "[features]\nnote = \"\"\"\nhooks = false\n\"\"\"\nplugins = true\n",
         "[features]\nhooks = true\nnote = \"\"\"\nhooks = false\n\"\"\"\nplugins = true\n", true},
        {"carriage returns kept inside a string, dropped outside", "p = \"\"\"\r\nx\r\n\"\"\"\r\n",
         "p = \"\"\"\r\nx\r\n\"\"\"\n" + appended, true},
        {"a header and a key with comments after them: the comments stay",
         "[features] # mine\nplugins = false # off\n", "[features] # mine\nhooks = true\nplugins = true # off\n", true},
        {"a wanted value with a comment after it is left alone", "[features]\nplugins = true # on\nhooks = true\n",
         "[features]\nplugins = true # on\nhooks = true\n", false},
        {"a header and keys quoted and spaced", "[ \"features\" ]\n'plugins' = true\n\"hoo\\u006bs\"=true\n",
         "[ \"features\" ]\n'plugins' = true\n\"hoo\\u006bs\"=true\n", false},
        {"a value over lines is replaced whole, the array's lines with it",
         "[features]\n  plugins = [ # old\n  \"[other]\",\n]\nhooks = true\n", "[features]\n  plugins = true\nhooks = true\n",
         true},
        {"a comment holding the header", "# [features]\n", "# [features]\n" + appended, true},
    };
    for (const auto& c : cases) {
        // The header is given in its plain spelling, while rows write it indented, quoted, spaced
        // or with a comment behind it. The match is therefore on the key the header names, and the
        // file's own spelling has to survive in the result.
        const TomlEdit edit = ensure_toml_keys(c.text, "[features]", features);
        EXPECT_EQ(edit.text, c.expected) << c.name;
        EXPECT_EQ(edit.changed, c.changed) << c.name;
        // An edit that cannot be made reports itself through the refusal and not through the text,
        // so an empty one is part of success. Texts that are turned down are covered through
        // register_ai_tool in ConfigurationsThatAreNotEditedSafely.
        EXPECT_EQ(edit.refusal, "") << c.name;
    }
}

// The parser's reading of the settings: booleans, under the table the header names, however the file
// spells them.
TEST(TomlSetsTables, ReadsTheSettingsAsTheParserDoes) {
    static constexpr std::pair<std::string_view, std::string_view> plugins[] = {{"plugins", "true"}};
    static constexpr TomlTable tables[] = {{"[features]", plugins}};
    // The next three texts are one setting in three TOML spellings: a header with a key, a dotted
    // key and an inline table. Each has to count, or a plugin that is already switched on would be
    // taken for one that is off.
    EXPECT_TRUE(toml_sets_tables("[features]\nplugins = true\n", tables));
    EXPECT_TRUE(toml_sets_tables("features.plugins = true\n", tables));
    EXPECT_TRUE(toml_sets_tables("features = { \"plugins\" = true }\n", tables));
    // Four ways to look right and not be: a string in place of the boolean, the setting as mere
    // text inside a multi-line string, features as a boolean with no table below it, and a key
    // given twice. The last one fails although both lines say true, because a repeated key makes
    // the whole document invalid.
    EXPECT_FALSE(toml_sets_tables("[features]\nplugins = \"true\"\n", tables));
    EXPECT_FALSE(toml_sets_tables("s = \"\"\"\n[features]\nplugins = true\n\"\"\"\n", tables));
    EXPECT_FALSE(toml_sets_tables("features = true\n", tables));
    EXPECT_FALSE(toml_sets_tables("[features]\nplugins = true\nplugins = true\n", tables));
}

TEST(TomlValidity, ChecksTheWholeDocument) {
    EXPECT_TRUE(is_valid_toml("[features]\nplugins = true\n"));
    // An empty document is valid TOML, so a configuration that is empty or not yet written starts
    // from a valid text.
    EXPECT_TRUE(is_valid_toml(""));
    // Both texts are fine line by line and fail only as a whole: the first repeats a key in one
    // table, the second reopens with a header a table that an inline table has already closed.
    EXPECT_FALSE(is_valid_toml("[features]\nplugins = true\nplugins = false\n"));
    EXPECT_FALSE(is_valid_toml("features = {plugins = true}\n[features]\n"));
}

// Dotted keys and headers of any length end in a verdict: a key of many thousand parts would take the
// parser as many recursions deep, so a line past 1000 dots is not handed to it.
TEST(TomlValidity, DeeplyDottedKeysEndInAVerdict) {
    // The argument counts parts, not dots: dotted(3) gives a.a.a with two dots. So dotted(1001)
    // holds exactly the 1000 dots still allowed on a line, and dotted(1002) is the shortest key
    // past the limit.
    const auto dotted = [](std::size_t parts) {
        std::string key = "a";
        for (std::size_t part = 1; part < parts; ++part) {
            key += ".a";
        }
        return key;
    };
    struct Case {
        std::string name;
        std::string text;
        bool valid;
    };
    // The second row holds 2000 dots in total and is still valid, because the header and the key
    // stand on separate lines with 1000 each. The 1,002 part row is well-formed TOML that is
    // reported as invalid purely for its depth, so a false from is_valid_toml does not prove a
    // syntax error.
    const std::vector<Case> cases = {
        {"a key of 1,001 parts", dotted(1001) + " = 1\n", true},
        {"a header of 1,001 parts and a key of 1,001 below it", "[" + dotted(1001) + "]\n" + dotted(1001) + " = 1\n",
         true},
        {"a key of 1,002 parts", dotted(1002) + " = 1\n", false},
        {"a key of 100,000 parts", dotted(100'000) + " = 1\n", false},
        {"a header of 100,000 parts", "[" + dotted(100'000) + "]\n", false},
        {"an array of tables of 100,000 parts", "[[" + dotted(100'000) + "]]\n", false},
        // Dots of strings, comments and numbers make no tables: only those of keys and headers count.
        {"a string of 1,001 dots", "s = \"" + std::string(1001, '.') + "\"\n", true},
        {"1,000 dots on each of many lines", std::string("s = \"") + std::string(1000, '.') + "\"\n" + "t = '" +
                                                 std::string(1000, '.') + "'\n",
         true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_toml(c.text), c.valid) << c.name;
    }
}

// Only the dots that make tables count: those of keys and headers, wherever a key stands (a line, an
// inline table), never those of strings of any kind, comments or numbers; and tables nested by keys of
// inline tables over many lines count together.
TEST(TomlValidity, OnlyTheDotsOfKeysCount) {
    // The part can be given, so that a key of quoted parts is built the same way: two parts of a
    // quoted a are joined by one dot outside the quotes, and that dot counts like one between bare
    // parts.
    const auto dotted = [](std::size_t parts, std::string_view part = "a") {
        std::string key(part);
        for (std::size_t at = 1; at < parts; ++at) {
            key += "." + std::string(part);
        }
        return key;
    };
    // Five times the limit of 1000, so a row that places this run in a string, a comment or a
    // quoted key turns invalid as soon as its dots are counted by mistake.
    const std::string dots(5000, '.');
    // 1500 numbers and the closing 2.5 put 1501 decimal points on one line, which is past the
    // limit if points in numbers were taken for those of keys.
    std::string floats = "f = [";
    for (int at = 0; at < 1500; ++at) {
        floats += "1.5, ";
    }
    floats += "2.5]\n";
    // Arrays of inline tables over lines, each with a key of `parts` parts: as deep as all of them.
    const auto chained = [&](std::size_t levels, std::size_t parts) {
        // With two levels of one part the result is x = [ on the first line, {a = [ on the second
        // and {a = [1]}]}] on the third. The line breaks lie inside arrays, where TOML allows
        // them, and each line holds one key at most, so a count made line by line would miss the
        // total depth.
        std::string text = "x = [";
        for (std::size_t level = 0; level < levels; ++level) {
            text += "\n{" + dotted(parts) + " = [";
        }
        text += "1";
        for (std::size_t level = 0; level < levels; ++level) {
            text += "]}";
        }
        return text + "]\n";
    };
    struct Case {
        std::string name;
        std::string text;
        bool valid;
    };
    // Depth adds up over open inline tables: chained(2, 500) has 2 times 499, so 998 dots, and
    // passes, while chained(3, 1000) has 2997 and fails with just 999 on a line. The second row
    // fails for another reason, a table defined twice, which shows that prose full of dots does
    // not keep a text from being checked. In the multi-line string row an escaped quote before two
    // plain ones does not end the string, and of the four quotes at its end the first is content.
    const std::vector<Case> cases = {
        {"a dotted key and a prose string of 5,000 dots", "features.plugins = true\nnotes = \"" + dots + "\"\n", true},
        {"the same and a second [features]",
         "features.plugins = true\nnotes = \"" + dots + "\"\n[features]\nhooks = true\n", false},
        {"a literal string", "s = '" + dots + "'\n", true},
        {"a multi-line string over lines",
         "s = \"\"\"\n" + dots + "\n\\\"\"\" " + dots + "\n" + dots + "\"\"\"\"\n" + dotted(3) + " = 1\n", true},
        {"a multi-line literal string", "s = '''" + dots + "\n'" + dots + "''''\n", true},
        {"a comment", "# " + dots + "\na = 1 # " + dots + "\n", true},
        {"escaped quotes in a string", "s = \"\\\"" + dots + "\\\"\"\n", true},
        {"floats", floats, true},
        {"quoted keys", "\"" + dots + "\" = 1\n[\"" + dots + ".\".b]\nc = 1\n", true},
        {"strings and a key of 1,001 parts on a line", "t = {s = \"" + dots + "\", " + dotted(1001) + " = 1}\n", true},
        {"a key of 1,002 parts in an inline table", "t = {s = \"" + dots + "\", " + dotted(1002) + " = 1}\n", false},
        {"a key of 1,002 parts in an inline table in an array", "t = [1, {" + dotted(1002) + " = 1}]\n", false},
        {"a quoted key of 1,002 parts", dotted(1002, "\"a\"") + " = 1\n", false},
        {"two levels of keys of 500 parts over lines", chained(2, 500), true},
        {"three levels of keys of 1,000 parts over lines", chained(3, 1000), false},
        {"a hundred levels of keys of 1,000 parts over lines", chained(100, 1000), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_toml(c.text), c.valid) << c.name;
    }
}

// Found by fuzzing: a table header open at the end of its line stopped the program in builds that
// keep the TOML parser's debug checks.
TEST(TomlValidity, AnOpenTableHeaderIsInvalid) {
    // The last text has a complete [features] table after the open bracket, which must not rescue
    // it. The call also has to return at all: a stop inside the parser would end the test program
    // instead of failing one expectation.
    for (const char* text : {"[\n", "[\nmodel = 1\n", "[[ \n", "[\n\n[features]\nplugins = true\nhooks = true\n"}) {
        EXPECT_FALSE(is_valid_toml(text)) << text;
    }
}

// Found by fuzzing: letters the parser's blank test has no answer for (Cyrillic, Greek, kana, Arabic
// forms) reached code the parser marks unreachable where a blank may stand. Where TOML takes any
// letter they still do.
TEST(TomlValidity, LettersTheBlankTestMisses) {
    // Each text puts such a letter in a different place: in a table header, where a value begins,
    // in a bare key, after a finished value and in an array of tables header.
    for (const char* text : {"[\xd1\xa4", "a =\xce\xa9\n", "[features]\n\xe3\x81\x82 = 1\n", "a = 1 \xc2\xa9\n",
                             "[[\xef\xba\xbf om"}) {
        EXPECT_FALSE(is_valid_toml(text)) << text;
    }
    // The counterpart: the same kind of letters in a basic string, a comment and a literal string,
    // where they are legal. Refusing any text with such letters would pass the loop above and fail
    // here.
    EXPECT_TRUE(is_valid_toml("name = \"\xd0\x96\xe3\x81\x82\" # \xce\xa9\nb = '\xc2\xa9\xef\xba\xbf'\n"));
}

TEST(ManualRegistrationCommands, OneOrTwoLinesPerTool) {
    const Texts claude = manual_registration_commands(AiToolKind::ClaudeCode);
    // The size is asserted, not just expected, because the lines below index the list, and an
    // empty one would be read out of bounds.
    ASSERT_EQ(claude.size(), 1u);
    EXPECT_TRUE(claude[0].starts_with("claude plugin marketplace add "));
    // Only the start and the end of the line are fixed here; the marketplace's source, which
    // stands between them, can change without touching this test.
    EXPECT_TRUE(claude[0].ends_with(" && claude plugin install vantorel-orvane@vantorel-community"));
    const Texts codex = manual_registration_commands(AiToolKind::Codex);
    ASSERT_EQ(codex.size(), 2u);
    EXPECT_TRUE(codex[0].ends_with(" --sparse .agents --sparse vantorel-orvane-codex-plugin && codex plugin add "
                                   "vantorel-orvane@vantorel-community"));
    // The second line begins with a number sign, so a user who pastes both lines into a shell runs
    // the command and the shell skips the reminder.
    EXPECT_TRUE(codex[1].starts_with("# then set [features] plugins = true, hooks = true in ~/.codex/config.toml"));
    EXPECT_EQ(manual_registration_commands(AiToolKind::Cursor).size(), 2u);
    EXPECT_EQ(manual_registration_commands(AiToolKind::OpenCode), Texts{"opencode plugin opencode-vantorel-orvane -g"});
    EXPECT_TRUE(manual_registration_commands(AiToolKind::GeminiCli)[0].ends_with(" --auto-update"));
}

TEST(BackupPathFor, AddsTheSuffixToTheFileName) {
    // The suffix follows the full name, extension included, so the backup stays beside its file
    // and no longer ends in .toml.
    EXPECT_EQ(backup_path_for("/h/.codex/config.toml"), "/h/.codex/config.toml.tolv-backup");
}

// Registration against an in-memory home with the programs recorded instead of run.
class RecordedRegistration : public ::testing::Test {
protected:
    // The two programs are empty files, since they only have to be found through PATH; the runner
    // records the calls. There is no python3 and no config.toml to begin with, so a test that
    // needs either one adds it. The .codex folder exists but is empty.
    RecordedRegistration() {
        m_fs.add_file("/bin/codex", "");
        m_fs.add_file("/bin/claude", "");
        m_fs.add_dir("/home/me/.codex");
    }

    // Returns the notes left for the user, while the progress lines go to m_stream. Runs within
    // one test share the file system, the recorded calls and the stream, so a second run adds to
    // what the first one left unless the test clears it.
    Texts run(AiToolKind kind) { return register_ai_tool(kind, "/home/me", m_host); }
    std::string progress() const { return m_stream.str(); }

    // Declaration order is construction order: m_out is built on m_stream, and m_host on the
    // environment, file system, runner, output and clock, so both have to stay below what they
    // use.
    test::MemoryFileSystem m_fs;
    MapEnv m_env{{"PATH", "/bin"}};
    test::RecordingProcessRunner m_runner;
    std::ostringstream m_stream;
    TextOut m_out{m_stream, false, 0};
    test::ManualClock m_clock;
    ToolHost m_host{m_env, m_fs, m_runner, m_out, m_clock};
};

TEST_F(RecordedRegistration, CodexRunsTwoCommandsAndEditsTheConfigurationOnce) {
    const std::string config = "/home/me/.codex/config.toml";
    // The starting text needs both kinds of edit: plugins has the wrong value and is rewritten in
    // place, hooks is missing and is inserted above it. The plugin's own table does not exist and
    // is appended.
    m_fs.add_file(config, "model = \"m\"\n[features]\nplugins = false\n");
    // Deliberately not 0600, the mode a newly created configuration gets, so the check further
    // down can tell a mode carried over from a default one.
    m_fs.set_mode(config, 0640);
    const Texts notes = run(AiToolKind::Codex);

    ASSERT_EQ(m_runner.calls().size(), 2u);
    // The program is the path found through PATH, while the first argument stays the bare name,
    // which is also what the progress lines show.
    EXPECT_EQ(m_runner.calls()[0].program, "/bin/codex");
    EXPECT_EQ(m_runner.calls()[0].argv, (Texts{"codex", "plugin", "marketplace", "add", "vantorel/vantorel-community",
                                               "--sparse", ".agents", "--sparse", "vantorel-orvane-codex-plugin"}));
    EXPECT_EQ(m_runner.calls()[1].argv, (Texts{"codex", "plugin", "add", "vantorel-orvane@vantorel-community"}));
    EXPECT_EQ(m_fs.content(config),
              "model = \"m\"\n[features]\nhooks = true\nplugins = true\n\n"
              "[plugins.\"vantorel-orvane@vantorel-community\"]\nenabled = true\n");
    // The backup is the text from before the edit, with plugins still false, and not a copy of the
    // result.
    EXPECT_EQ(m_fs.content(config + ".tolv-backup"), "model = \"m\"\n[features]\nplugins = false\n");
    EXPECT_EQ(m_fs.info(config).mode, 0640u);
    EXPECT_EQ(progress(),
              "  $ codex plugin marketplace add vantorel/vantorel-community --sparse .agents --sparse "
              "vantorel-orvane-codex-plugin\n"
              "  $ codex plugin add vantorel-orvane@vantorel-community\n"
              "  updated /home/me/.codex/config.toml (backup: /home/me/.codex/config.toml.tolv-backup)\n");
    // No install_hooks.py lies below .codex in this home, so the first note can only describe
    // where to look. HookInstallerRunsWithPythonOrIsNamedInANote covers the case where it is
    // found.
    EXPECT_EQ(notes, (Texts{"Run the bundled scripts/install_hooks.py once (see Codex /plugins for the installed "
                            "package location).",
                            "Restart Codex and trust the Vantorel Orvane hooks when prompted."}));

    // A second run finds every setting in place: nothing written, no "updated" line.
    m_fs.remove(config + ".tolv-backup");
    // The backup was removed just before the list of paths is taken, so a needless second write
    // would bring it back and show up as a difference. Emptying the stream leaves the second run's
    // progress alone in it.
    const auto paths = m_fs.paths();
    m_stream.str("");
    run(AiToolKind::Codex);
    EXPECT_EQ(m_fs.paths(), paths);
    EXPECT_EQ(progress().find("updated"), std::string::npos) << progress();
    // Two calls from each run: the plugin commands are repeated even when the configuration
    // already has each setting. Only the file edit is skipped.
    EXPECT_EQ(m_runner.calls().size(), 4u);
}

TEST_F(RecordedRegistration, CodexWithoutAConfigurationWritesANewOneWithoutBackup) {
    run(AiToolKind::Codex);
    EXPECT_EQ(m_fs.content("/home/me/.codex/config.toml"),
              "[features]\nhooks = true\nplugins = true\n\n[plugins.\"vantorel-orvane@vantorel-community\"]\n"
              "enabled = true\n");
    // A file created here is readable by its owner alone; there is no earlier mode to keep.
    EXPECT_EQ(m_fs.info("/home/me/.codex/config.toml").mode, 0600u);
    // With no earlier text there is nothing to save, and the progress line accordingly ends at the
    // path without naming a backup.
    EXPECT_FALSE(m_fs.content("/home/me/.codex/config.toml.tolv-backup"));
    EXPECT_TRUE(progress().ends_with("  updated /home/me/.codex/config.toml\n")) << progress();
}

// A configuration kept in a dotfiles checkout behind a link stays a link and the edit lands in the file
// it leads to; a link that leads nowhere is refused and left alone.
TEST_F(RecordedRegistration, ALinkedConfigurationIsEditedWhereTheLinkLeads) {
    const std::string config = "/home/me/.codex/config.toml";
    m_fs.add_file("/dotfiles/codex.toml", "model = \"m\"\n[features]\nplugins = false\n");
    m_fs.add_symlink(config, "/dotfiles/codex.toml");
    run(AiToolKind::Codex);
    // Replacing the configuration by a rename onto its own path would turn the link into a plain
    // file and leave the checkout with the old text. The type of the path and the content of the
    // target are therefore checked separately.
    EXPECT_EQ(m_fs.info(config).type, FileType::Symlink);
    EXPECT_EQ(m_fs.content("/dotfiles/codex.toml"),
              "model = \"m\"\n[features]\nhooks = true\nplugins = true\n\n"
              "[plugins.\"vantorel-orvane@vantorel-community\"]\nenabled = true\n");

    // With the target gone the link is still there but leads nowhere. Creating a file in its
    // place, or at the far end, would both change the list of paths compared below.
    m_fs.remove("/dotfiles/codex.toml");
    const auto paths = m_fs.paths();
    try {
        run(AiToolKind::Codex);
        // ADD_FAILURE records the failure and goes on, where FAIL would leave the test, so the
        // state of the link is checked even if no error came.
        ADD_FAILURE() << "no error for a dangling link";
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), config + " is a dangling symbolic link; not replacing it");
    }
    EXPECT_EQ(m_fs.paths(), paths);
    EXPECT_EQ(m_fs.read_link(config), "/dotfiles/codex.toml");
}

// Codex rewrites its configuration between the read and the rename: the edit is made again on what
// Codex wrote, which the backup holds, and nothing of it is lost.
TEST_F(RecordedRegistration, WhatCodexWritesMeanwhileIsEditedAgain) {
    const std::string config = "/home/me/.codex/config.toml";
    const std::string theirs = "model = \"theirs\"\n[mcp_servers.docs]\ncommand = \"docs\"\n";
    // This text and the one written meanwhile have different model lines, so a result or a backup
    // made from the first read is recognised at once.
    m_fs.add_file(config, "model = \"m\"\n");
    m_fs.before_change(1, [&] { m_fs.add_file(config, theirs); });
    run(AiToolKind::Codex);
    EXPECT_EQ(m_fs.content(config), theirs +
                                        "\n[features]\nhooks = true\nplugins = true\n\n"
                                        "[plugins.\"vantorel-orvane@vantorel-community\"]\nenabled = true\n");
    EXPECT_EQ(m_fs.content(config + ".tolv-backup"), theirs);
    EXPECT_TRUE(progress().ends_with("  updated " + config + " (backup: " + config + ".tolv-backup)\n")) << progress();
}

TEST_F(RecordedRegistration, ConfigurationsThatAreNotEditedSafely) {
    const std::string config = "/home/me/.codex/config.toml";
    std::string deep_key = "a";
    for (int part = 1; part < 1002; ++part) {
        deep_key += ".a";
    }
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"model = \"\xff\"\n", "could not read " + config + ": the file is not valid UTF-8 text"},
        // Valid before; the appended table would define [features] a second time.
        {"features = { plugins = true }\n", "could not update " + config + ": line 1 sets features as an inline table"},
        // The same with a dotted key, beside prose of many dots.
        {"features.plugins = true\nnotes = \"" + std::string(1500, '.') + "\"\n",
         "could not update " + config + ": line 1 sets features through a dotted key"},
        // Beside a key too deep for the parser to check.
        {deep_key + " = 1\nfeatures.plugins = true\n",
         "could not update " + config + ": line 2 sets features through a dotted key"},
        {"[features]\nhooks.on = true\n", "could not update " + config + ": line 2 sets features.hooks through a dotted key"},
        {"[features.plugins]\non = true\n", "could not update " + config + ": line 1 makes features.plugins a table"},
        {"[[plugins]]\nname = \"x\"\n", "could not update " + config + ": line 1 makes plugins an array of tables"},
        {"model = \"m\"\nplugins = [\"a\"]\n", "could not update " + config + ": line 2 sets plugins to a value, not a table"},
        {"[features]\nplugins = true\nhooks = true\n[plugins]\n\"vantorel-orvane@vantorel-community\".enabled = false\n",
         "could not update " + config + ": line 5 sets plugins.\"vantorel-orvane@vantorel-community\" through a dotted key"},
        // No TOML: whatever would be added lands inside what never ends.
        {"a = \"\"\"\n[features]\nplugins = true\nhooks = true\n",
         "could not update " + config + ": the multi-line string that opens on line 1 does not end"},
        {"[features]\nplugins = [true,\n", "could not update " + config + ": the array that opens on line 2 does not end"},
    };
    // The rows share one home, and add_file puts the next text in place of the last. A refusal has
    // to come before anything is written, so after each row the text is unchanged and no backup
    // exists.
    for (const auto& c : cases) {
        m_fs.add_file(config, c.text);
        try {
            run(AiToolKind::Codex);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const Error& error) {
            EXPECT_EQ(error.chain(), c.error);
        }
        EXPECT_EQ(m_fs.content(config), c.text);
        EXPECT_FALSE(m_fs.content(config + ".tolv-backup"));
    }
    // A text that was no TOML to begin with is still edited (the edit cannot make it worse).
    m_fs.add_file(config, "this is = = not toml\n");
    // An error thrown here would leave the test and fail it, so reaching the next line already
    // shows that the text was accepted. The backup then shows that it was really edited.
    run(AiToolKind::Codex);
    EXPECT_TRUE(m_fs.content(config + ".tolv-backup"));
}

// Strings that hold the headers and keys the registration sets stay byte for byte, and the file the
// parser reads afterwards switches the plugin on.
TEST_F(RecordedRegistration, StringsThatHoldTheSettingsStayByteForByte) {
    const std::string config = "/home/me/.codex/config.toml";
    static constexpr std::pair<std::string_view, std::string_view> features[] = {{"plugins", "true"},
                                                                                 {"hooks", "true"}};
    static constexpr std::pair<std::string_view, std::string_view> plugin[] = {{"enabled", "true"}};
    // What the parser must find in the finished file: both features and the plugin's own switch.
    // The check at the end of the loop reads the result as a parser does, independently of the
    // expected text.
    static constexpr TomlTable tables[] = {{"[features]", features}, {kCodexPluginHeader, plugin}};
    const std::string plugin_table = "[plugins.\"vantorel-orvane@vantorel-community\"]\nenabled = true\n";
    struct Case {
        std::string text;
        std::string expected;
    };
    // The first two rows hold a false plugins inside a string, so a real [features] table has to
    // be appended. In the last two rows features are already set and only the plugin table is
    // missing; the fourth has that very table inside a string, and taking it for real would leave
    // the plugin off.
    const Case cases[] = {
        {"model = \"m\"\nprompt = \"\"\"\nAnswer briefly.\n[features]\nplugins = false\n\"\"\"\n",
         "model = \"m\"\nprompt = \"\"\"\nAnswer briefly.\n[features]\nplugins = false\n\"\"\"\n\n"
         "[features]\nhooks = true\nplugins = true\n\n" +
             plugin_table},
        {"prompt = '''\n[features]\nplugins = false\n'''\n",
         "prompt = '''\n[features]\nplugins = false\n'''\n\n[features]\nhooks = true\nplugins = true\n\n" + plugin_table},
        {"[features]\nplugins = true\nhooks = true\nnote = \"\"\"\nhooks = false\n\"\"\"\n",
         "[features]\nplugins = true\nhooks = true\nnote = \"\"\"\nhooks = false\n\"\"\"\n\n" + plugin_table},
        {"[features]\nplugins = true\nhooks = true\nnote = '''\n[plugins.\"vantorel-orvane@vantorel-community\"]\n"
         "enabled = true\n'''\n",
         "[features]\nplugins = true\nhooks = true\nnote = '''\n[plugins.\"vantorel-orvane@vantorel-community\"]\n"
         "enabled = true\n'''\n\n" +
             plugin_table},
    };
    for (const auto& c : cases) {
        // The starting texts must be valid themselves; otherwise a failure of toml_sets_tables
        // below could come from the row and not from the edit.
        ASSERT_TRUE(is_valid_toml(c.text)) << c.text;
        m_fs.add_file(config, c.text);
        run(AiToolKind::Codex);
        const auto written = m_fs.content(config);
        ASSERT_TRUE(written) << c.text;
        EXPECT_EQ(*written, c.expected);
        EXPECT_TRUE(toml_sets_tables(*written, tables)) << *written;
        EXPECT_EQ(m_fs.content(config + ".tolv-backup"), c.text);
    }
}

TEST_F(RecordedRegistration, HookInstallerRunsWithPythonOrIsNamedInANote) {
    // The file is called just install_hooks.py and lies in a scripts folder; it is recognised by
    // the integration's name further up in its path.
    const std::string installer = "/home/me/.codex/plugins/cache/vantorel-orvane-codex-plugin/scripts/install_hooks.py";
    m_fs.add_file(installer, "");
    Texts notes = run(AiToolKind::Codex);
    // The installer is found but python3 is not on PATH yet, so the run does not fail: it hands
    // the exact command to the user as a note.
    EXPECT_EQ(notes, (Texts{"Run once: python3 " + installer,
                            "Restart Codex and trust the Vantorel Orvane hooks when prompted."}));
    m_fs.add_file("/bin/python3", "");
    notes = run(AiToolKind::Codex);
    // The calls of both runs are in the list, so the last one is looked at: the installer runs
    // after the codex commands. Its note is then gone, and only the restart is left to the user.
    EXPECT_EQ(m_runner.calls().back().program, "/bin/python3");
    EXPECT_EQ(m_runner.calls().back().argv, (Texts{"python3", installer}));
    EXPECT_EQ(notes, Texts{"Restart Codex and trust the Vantorel Orvane hooks when prompted."});
}

TEST_F(RecordedRegistration, ClaudeCodeRunsItsTwoCommands) {
    EXPECT_EQ(run(AiToolKind::ClaudeCode),
              Texts{"Restart Claude Code (end the session, start fresh) to load the plugin."});
    ASSERT_EQ(m_runner.calls().size(), 2u);
    EXPECT_EQ(m_runner.calls()[1].argv, (Texts{"claude", "plugin", "install", "vantorel-orvane@vantorel-community"}));
    // Five words: claude, plugin, marketplace, add and the marketplace's source. Only their number
    // is fixed, so the source can change freely.
    EXPECT_EQ(m_runner.calls()[0].argv.size(), 5u);
}

TEST_F(RecordedRegistration, OtherToolsRunNothing) {
    // For these three, registration does nothing by itself: no notes, no programs and no output.
    // What the user can do by hand comes from manual_registration_commands.
    for (const auto kind : {AiToolKind::Cursor, AiToolKind::GeminiCli, AiToolKind::OpenCode}) {
        EXPECT_TRUE(run(kind).empty());
    }
    EXPECT_TRUE(m_runner.calls().empty());
    EXPECT_EQ(progress(), "");
}

TEST_F(RecordedRegistration, FailuresStopAtTheFirstStep) {
    m_runner.fail_with("/bin/claude", "Permission denied");
    try {
        run(AiToolKind::ClaudeCode);
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "could not run claude: Permission denied");
    }
    // One call, not two: the plugin is not installed once adding the marketplace has failed.
    EXPECT_EQ(m_runner.calls().size(), 1u);

    // Changing the environment after m_host was built still takes effect, as the lookup reads it
    // during the run. The program is then not found at all, which gives an error of the same form
    // as a failed start.
    m_env.set("PATH", "/nowhere");
    try {
        run(AiToolKind::Codex);
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "could not run codex: No such file or directory");
    }
    // The configuration is edited after the plugin commands, so a codex that cannot be run leaves
    // no settings behind for a plugin that is not there.
    EXPECT_FALSE(m_fs.content("/home/me/.codex/config.toml"));
}

TEST_F(RecordedRegistration, AFailedCommandShowsTheLastSixLinesOfItsOutput) {
    std::string ten;
    for (int i = 1; i <= 10; ++i) {
        ten += "line " + std::to_string(i) + "\r\n";
    }
    // The second text is nothing but blanks, so the report falls back to the first one. Of its ten
    // lines the last six, 5 to 10, are shown without their carriage returns and indented by four
    // spaces.
    m_runner.answer("/bin/codex", CapturedRun{ten, " \n\t", ExitStatus{false, 3}});
    try {
        run(AiToolKind::Codex);
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(),
                  "`codex plugin marketplace add vantorel/vantorel-community --sparse .agents --sparse "
                  "vantorel-orvane-codex-plugin` failed (exit code: 3):\n"
                  "    line 5\n    line 6\n    line 7\n    line 8\n    line 9\n    line 10");
    }
    // Here the second text has words, so it is shown and "out" is not. The byte that is no UTF-8
    // becomes a replacement character, and an end by signal is worded differently from an exit
    // code.
    m_runner.answer("/bin/codex", CapturedRun{"out\n", "bad \xff\n", ExitStatus{true, 9}});
    try {
        run(AiToolKind::Codex);
        FAIL();
    } catch (const Error& error) {
        EXPECT_TRUE(error.chain().ends_with("failed (signal: 9):\n    bad \uFFFD")) << error.chain();
    }
    EXPECT_FALSE(m_fs.content("/home/me/.codex/config.toml"));
}

TEST(FindHookInstaller, SearchesFiveLevelsBelowAndSkipsDotFolders) {
    test::MemoryFileSystem fs;
    // The name and the file would match, but the walk does not enter folders whose names begin
    // with a dot. The .codex folder itself is exempt, as it is where the walk starts.
    fs.add_file("/h/.codex/.hidden/vantorel-orvane/install_hooks.py", "");
    EXPECT_EQ(find_hook_installer("/h/.codex", 6, fs), std::nullopt);
    // The folders a, b, c, d, e and the integration's own make six levels, one more than a limit
    // of 6 reaches. Without e there are five, and the file is found although the deeper copy is
    // still there.
    fs.add_file("/h/.codex/a/b/c/d/e/vantorel-orvane/install_hooks.py", "");  // six levels below
    EXPECT_EQ(find_hook_installer("/h/.codex", 6, fs), std::nullopt);
    fs.add_file("/h/.codex/a/b/c/d/vantorel-orvane/install_hooks.py", "");  // five levels below
    EXPECT_EQ(find_hook_installer("/h/.codex", 6, fs), "/h/.codex/a/b/c/d/vantorel-orvane/install_hooks.py");
    // A limit of 0 finds nothing, even with a match in place.
    EXPECT_EQ(find_hook_installer("/h/.codex", 0, fs), std::nullopt);

    // Four near misses in one tree: a path without the integration's name, a folder with the
    // file's name, a linked folder and a linked file. The only real installer lies outside and can
    // be reached through links alone, so any result means that a link was followed or a check was
    // dropped.
    test::MemoryFileSystem other;
    other.add_file("/h/.codex/other/install_hooks.py", "");  // not the integration's
    other.add_dir("/h/.codex/vantorel-orvane/install_hooks.py");  // not a file
    other.add_file("/real/vantorel-orvane/install_hooks.py", "");
    other.add_symlink("/h/.codex/link", "/real");
    other.add_symlink("/h/.codex/x-vantorel-orvane/install_hooks.py", "/real/vantorel-orvane/install_hooks.py");
    EXPECT_EQ(find_hook_installer("/h/.codex", 6, other), std::nullopt);
}

// The real thing: programs on PATH that are shell scripts, a home folder on disk.
class ProgramsOnPath : public ::testing::Test {
protected:
    ProgramsOnPath() : m_home(test::make_temp_dir()), m_bin(test::make_temp_dir()) {
        ::mkdir((m_home + "/.codex").c_str(), 0755);
    }
    // Writes a shell script into the folder that is the whole PATH of run, and makes it
    // executable. A test defines just the programs it needs; a name that is not written here is
    // not found.
    void program(const std::string& name, const std::string& body) {
        const std::string path = m_bin + "/" + name;
        test::write_file(path, "#!/bin/sh\n" + body);
        ::chmod(path.c_str(), 0755);
    }
    Texts run(AiToolKind kind) {
        // PATH holds the test's folder and nothing else, so a codex or python3 installed on the
        // machine is never picked up. The host is built anew for each call, but m_stream belongs
        // to the fixture and collects the progress of successive runs.
        MapEnv env{{"PATH", m_bin}};
        DiskFileSystem disk;
        SystemProcessRunner runner;
        TextOut out(m_stream, false, 0);
        SystemClock clock;
        ToolHost host{env, disk, runner, out, clock};
        return register_ai_tool(kind, m_home, host);
    }

    std::string m_home;
    std::string m_bin;
    std::ostringstream m_stream;
};

TEST_F(ProgramsOnPath, CodexRegistersThroughItsOwnProgram) {
    // The script appends its arguments to a log beside itself, one line per call, so the log shows
    // both the words and the order of the two commands.
    program("codex", "echo \"$@\" >> \"$(dirname \"$0\")/argv.log\"\n");
    const std::string config = m_home + "/.codex/config.toml";
    // The carriage returns and the missing hooks key make a change necessary: the edited file has
    // plain line feeds, while the backup must keep the original bytes.
    test::write_file(config, "[features]\r\nplugins = true\r\n");
    ::chmod(config.c_str(), 0604);
    run(AiToolKind::Codex);
    EXPECT_EQ(test::read_file(m_bin + "/argv.log"),
              "plugin marketplace add vantorel/vantorel-community --sparse .agents --sparse "
              "vantorel-orvane-codex-plugin\nplugin add vantorel-orvane@vantorel-community\n");
    EXPECT_EQ(test::read_file(config),
              "[features]\nhooks = true\nplugins = true\n\n[plugins.\"vantorel-orvane@vantorel-community\"]\n"
              "enabled = true\n");
    EXPECT_EQ(test::read_file(config + ".tolv-backup"), "[features]\r\nplugins = true\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(config.c_str(), &info), 0);
    // The mask removes the file type bits and leaves the permissions, which must still be the
    // unusual 0604 set above although the content was replaced.
    EXPECT_EQ(info.st_mode & 07777, 0604u);

    ::unlink((config + ".tolv-backup").c_str());
    run(AiToolKind::Codex);
    // read_file gives an empty text for a file that is not there, so this means that no new backup
    // was made after the first one was deleted.
    EXPECT_EQ(test::read_file(config + ".tolv-backup"), "");  // the second run wrote nothing
}

TEST_F(ProgramsOnPath, AFailingProgramGivesTheTailOfItsOutput) {
    // Ten lines and then exit code 3, through a real process this time: the report must again hold
    // the last six, steps 5 to 10.
    program("codex", "for i in 1 2 3 4 5 6 7 8 9 10; do echo \"step $i\"; done\nexit 3\n");
    try {
        run(AiToolKind::Codex);
        FAIL();
    } catch (const Error& error) {
        EXPECT_TRUE(error.chain().ends_with(
            "failed (exit code: 3):\n    step 5\n    step 6\n    step 7\n    step 8\n    step 9\n    step 10"))
            << error.chain();
    }
    // No config.toml was created beforehand, and the empty text shows that the failing program
    // kept it from being written.
    EXPECT_EQ(test::read_file(m_home + "/.codex/config.toml"), "");
}

TEST_F(ProgramsOnPath, TheHookInstallerWalkNeverFollowsLinks) {
    program("codex", "exit 0\n");
    // This python3 only notes the path it was given. As it is on PATH from the start, the missing
    // installer is the one reason why the first run leaves a general note.
    program("python3", "echo \"$1\" > \"$(dirname \"$0\")/ran.log\"\n");
    const std::string elsewhere = test::make_temp_dir();
    ::mkdir((elsewhere + "/vantorel-orvane").c_str(), 0755);
    test::write_file(elsewhere + "/vantorel-orvane/install_hooks.py", "");
    ::symlink(elsewhere.c_str(), (m_home + "/.codex/linked").c_str());
    Texts notes = run(AiToolKind::Codex);
    // The installer can be reached through .codex/linked, so a walk that followed links would have
    // run it and this note would not be here.
    EXPECT_EQ(notes.front(),
              "Run the bundled scripts/install_hooks.py once (see Codex /plugins for the installed package location).");

    const std::string installer = m_home + "/.codex/plugins/vantorel-orvane/install_hooks.py";
    ::mkdir((m_home + "/.codex/plugins").c_str(), 0755);
    ::mkdir((m_home + "/.codex/plugins/vantorel-orvane").c_str(), 0755);
    test::write_file(installer, "");
    notes = run(AiToolKind::Codex);
    // The log holds the path inside the home although the link to the other copy still exists, so
    // it was the real file that ran.
    EXPECT_EQ(test::read_file(m_bin + "/ran.log"), installer + "\n");
    EXPECT_EQ(notes, Texts{"Restart Codex and trust the Vantorel Orvane hooks when prompted."});
    EXPECT_NE(m_stream.str().find("  $ python3 " + installer + "\n"), std::string::npos) << m_stream.str();
}

}  // namespace
}  // namespace tolv
