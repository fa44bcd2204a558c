// `plugins check` in process: a recorded transport stands for the public registry and an in-memory
// home for the agent hosts' files; one run of the built program reads the cache with the registry
// out of reach.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/plugins/plugins.h"
#include "core/env.h"
#include "core/web_addresses.h"
#include "fake_server/recorded_transport.h"
#include "support/memory_file_system.h"
#include "support/run_line.h"

namespace tolv {
namespace {

using test::MemoryFileSystem;
using test::RecordedTransport;
using test::RunResult;

const std::string kHome = "/home/me";
// Written out in full instead of built from kHome, so the two must be kept in step. The program is
// told HOME and has to arrive at this path by itself.
const std::string kCache = "/home/me/.vantorel-orvane/plugin_registry_cache.json";

// Eight entries, five of which reach the report. The bare string, the unknown id and the blank id
// are skipped without spoiling the rest. The bub entry is kept although its name and version are
// numbers: the name falls back to the id and the version counts as missing.
const std::string kRegistry = R"({"version": 3, "integrations": [
    {"id": "claude-code", "name": "Claude Code", "version": "1.2.0"},
    {"id": "openclaw", "name": "OpenClaw", "version": "0.3.0"},
    "not an entry",
    {"id": "cursor", "name": "Cursor", "version": "1.0"},
    {"id": "somewhere-else", "name": "Elsewhere", "version": "9.9"},
    {"id": "", "name": "Blank"},
    {"id": "gemini-cli", "name": "Gemini CLI", "version": "2.0"},
    {"id": "bub", "name": 7, "version": 3}
]})";

// A home with four of the hosts' integrations installed.
void install_some(MemoryFileSystem& fs) {
    // The one host here that is behind: 1.2 and 1.2.0 compare as the lists [1, 2] and [1, 2, 0],
    // and a list that runs out first is the lesser.
    fs.add_file(kHome + "/.claude/plugins/installed_plugins.json",
                R"({"vantorel-orvane@vantorel-community": [{"version": "1.2"}]})");
    fs.add_file(kHome + "/.openclaw/plugins/openclaw-vantorel-orvane/package.json", R"({"version": "0.3.0"})");
    // For Cursor the presence of the file is enough. The content does not parse, so the host
    // counts as installed with no known version, and no update is offered although the registry
    // has 1.0.
    fs.add_file(kHome + "/.cursor/mcp.json", "not even JSON");
    // A leading v is ignored in the comparison, so v2.0 equals the registry's 2.0, yet the report
    // shows the text as it was found.
    fs.add_file(kHome + "/.gemini/extensions/vantorel-orvane-gemini-cli/gemini-extension.json",
                R"({"name": "x", "version": "v2.0"})");
}

// The outcome of kRegistry and install_some together, so a change to either must be followed here.
// Names are padded to 14 characters and followed by two spaces: Claude Code has 11 and gets five.
// The process test at the end expects the same text from files on disk.
const std::string kCheckReport =
    "\n"
    "plugins\n"
    "  ↑ Claude Code     1.2 → 1.2.0  update available\n"
    "  ✓ OpenClaw        0.3.0\n"
    "  ✓ Cursor          installed\n"
    "  ✓ Gemini CLI      v2.0\n"
    "  · bub             not detected\n"
    "\n"
    "  1 update available\n"
    "\n";

// One user's files, registry and environment. A second run on the same object still sees the files
// the first one wrote, so tests that need a clean start for each case build a new object inside
// the loop.
struct PluginsRun {
    MemoryFileSystem fs;
    // Shared with the options of a run, so a test can script the reply beforehand and read the
    // recorded requests afterwards.
    std::shared_ptr<RecordedTransport> registry = std::make_shared<RecordedTransport>();
    std::map<std::string, std::string> env{{"HOME", kHome}};

    // The file system goes in by address, which lets a test read the cache from fs once the run is
    // over.
    RunResult run(std::vector<std::string> args) {
        test::LineOptions options;
        options.env = env;
        options.fs = &fs;
        options.transport = registry;
        return test::run_line(args, options);
    }
};

TEST(PluginsCheckTest, ComparesTheRegistryWithWhatIsInstalledAndCachesIt) {
    PluginsRun plugins;
    install_some(plugins.fs);
    plugins.registry->reply(200, kRegistry);
    const RunResult run = plugins.run({"plugins"});
    EXPECT_EQ(run.out, kCheckReport);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 0);

    // Fatal on a mismatch, because the next line takes the first element and an empty list has
    // none.
    ASSERT_EQ(plugins.registry->requests().size(), 1u);
    const auto& request = plugins.registry->requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url, plugin_registry_url());
    EXPECT_EQ(request.headers, (http::HeaderList{{"User-Agent", "tolv-cli/0.10.83"}}));
    EXPECT_EQ(request.timeout_seconds, 10u);
    // The document as it came, not written anew.
    EXPECT_EQ(plugins.fs.content(kCache), kRegistry);
}

TEST(PluginsCheckTest, JsonListsEveryKnownEntryInRegistryOrder) {
    PluginsRun plugins;
    install_some(plugins.fs);
    plugins.registry->reply(200, kRegistry);
    const RunResult run = plugins.run({"plugins", "check", "--json"});
    // Parsing and dumping again takes the layout out of the comparison but keeps the order of the
    // keys. Cursor shows the difference between installed and comparable: its installed version is
    // null, so update_available stays false. For bub the numeric version of the registry becomes
    // null as well.
    EXPECT_EQ(Json::parse(run.out).dump(),
              R"({"plugins":[)"
              R"({"id":"claude-code","name":"Claude Code","installed":true,"installed_version":"1.2",)"
              R"("available_version":"1.2.0","update_available":true},)"
              R"({"id":"openclaw","name":"OpenClaw","installed":true,"installed_version":"0.3.0",)"
              R"("available_version":"0.3.0","update_available":false},)"
              R"({"id":"cursor","name":"Cursor","installed":true,"installed_version":null,)"
              R"("available_version":"1.0","update_available":false},)"
              R"({"id":"gemini-cli","name":"Gemini CLI","installed":true,"installed_version":"v2.0",)"
              R"("available_version":"2.0","update_available":false},)"
              R"({"id":"bub","name":"bub","installed":false,"installed_version":null,)"
              R"("available_version":null,"update_available":false}],"updates_available":1})");
    EXPECT_EQ(run.code, 0);
}

TEST(PluginsCheckTest, AnUnreachableRegistryFallsBackToTheCacheSilently) {
    // Three ways to have no usable answer: no connection, an error status whose body would have
    // been a good document, and a success status with a body that is not JSON. The 502 case proves
    // that the status is checked before the body is used.
    const std::vector<void (*)(RecordedTransport&)> failures = {
        [](RecordedTransport& t) { t.fail("Could not resolve host"); },
        [](RecordedTransport& t) { t.reply(502, kRegistry); },
        [](RecordedTransport& t) { t.reply(200, "<html>maintenance</html>"); },
    };
    for (const auto& fail : failures) {
        PluginsRun plugins;
        install_some(plugins.fs);
        // The cache holds the same document a good reply would have brought, so the report must be
        // equal to the online one.
        plugins.fs.add_file(kCache, kRegistry);
        fail(*plugins.registry);
        const RunResult run = plugins.run({"plugins"});
        EXPECT_EQ(run.out, kCheckReport);
        EXPECT_EQ(run.code, 0);
        // The failed reply must not replace the cache, or the maintenance page would break the
        // next offline run.
        EXPECT_EQ(plugins.fs.content(kCache), kRegistry);
    }
}

TEST(PluginsCheckTest, NoRegistryAndNoUsableCacheIsReportedAndFails) {
    // No file at all, a file that is not JSON, integrations of the wrong type, and an empty list.
    // The last one parses well but still counts as no registry.
    const std::vector<std::optional<std::string>> caches = {std::nullopt, "not json", R"({"integrations": {}})",
                                                            R"({"integrations": []})"};
    for (const auto& cache : caches) {
        SCOPED_TRACE(cache.value_or("(no cache)"));
        PluginsRun plugins;
        if (cache) {
            plugins.fs.add_file(kCache, *cache);
        }
        plugins.registry->fail("offline");
        RunResult run = plugins.run({"plugins"});
        EXPECT_EQ(run.out, "\nRegistry unavailable (offline?)\n\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.code, 1);

        // The second run gets a failure of its own. With --json the error goes to standard output
        // as a document with an empty plugins list, so a reader of the output still gets valid
        // JSON, and the exit code stays 1.
        plugins.registry->fail("offline");
        run = plugins.run({"--json", "plugins", "check"});
        EXPECT_EQ(run.out, "{\n  \"error\": \"registry_unavailable\",\n  \"plugins\": []\n}\n");
        EXPECT_EQ(run.code, 1);
    }
}

// The reply is valid JSON with status 200, which is enough for it to be stored over the good
// cache. The lack of integrations is noticed later, and the entries of the old cache are not
// brought back for this run.
TEST(PluginsCheckTest, ADocumentWithoutIntegrationsIsCachedYetUnavailable) {
    PluginsRun plugins;
    plugins.fs.add_file(kCache, kRegistry);
    plugins.registry->reply(200, R"({"moved": true})");
    const RunResult run = plugins.run({"plugins"});
    EXPECT_EQ(run.out, "\nRegistry unavailable (offline?)\n\n");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(plugins.fs.content(kCache), R"({"moved": true})");
}

// A registry whose entries are all unknown is still a registry: the heading is printed with
// nothing under it and the exit code is 0. A list with no entries, as in the test of unusable
// caches, ends in an error instead.
TEST(PluginsCheckTest, OnlyUnknownHostsLeaveAnEmptyList) {
    PluginsRun plugins;
    plugins.registry->reply(200, R"({"integrations": [{"id": "vim", "version": "1"}]})");
    RunResult run = plugins.run({"plugins"});
    EXPECT_EQ(run.out, "\nplugins\n\n");
    EXPECT_EQ(run.code, 0);
    plugins.registry->reply(200, R"({"integrations": [{"id": "vim", "version": "1"}]})");
    run = plugins.run({"plugins", "--json"});
    EXPECT_EQ(Json::parse(run.out).dump(), R"({"plugins":[],"updates_available":0})");
}

TEST(PluginsCheckTest, LinesForUnusualNamesAndVersions) {
    PluginsRun plugins;
    // An empty version is text, unlike a missing one, so it takes part in the comparison. It has
    // no parts and is less than 1.0, which gives an arrow with nothing before it.
    plugins.fs.add_file(kHome + "/.config/alma/plugins/vantorel-orvane/package.json", R"({"version": ""})");
    plugins.fs.add_file(kHome + "/.config/droid/plugins/vantorel-orvane/package.json", R"({"version": "0.1"})");
    plugins.fs.add_file(kHome + "/.config/bub/plugins/vantorel-orvane-bub/package.json", R"({"version": "2"})");
    plugins.registry->reply(200, R"({"integrations": [
        {"id": "alma", "name": "Alma", "version": "1.0"},
        {"id": "droid", "name": "A name longer than the column", "version": "0.2"},
        {"id": "bub", "name": "Bu\u001b[31mb", "version": "1"},
        {"id": "cursor", "name": "", "version": "1"}
    ]})");
    const RunResult run = plugins.run({"plugins"});
    EXPECT_EQ(run.out,
              "\nplugins\n"
              "  ↑ Alma             → 1.0  update available\n"
              "  ↑ A name longer than the column  0.1 → 0.2  update available\n"
              "  ✓ Bu\uFFFD[31mb        2\n"
              "  ·                 not detected\n"
              "\n  2 updates available\n\n");
}

TEST(PluginsVersionTest, NumbersOfTheDotSeparatedPartsInOrder) {
    // A part counts with its leading digits, so 3-beta is [3]: not less than 3, but less than 3.0,
    // which is [3, 0]. A part without leading digits, or too large to hold, is left out: x.1
    // becomes [1], which is above [0, 1], and the version with the twenty nines becomes [1, 1],
    // below [1, 2]. Just a small v is dropped from the front, so V1 gives an empty list, which is
    // below 0.5.
    const std::tuple<std::string, std::string, bool> cases[] = {
        {"1.2", "1.2.0", true},     {"1.10.0", "1.9.9", false}, {"v2.0", "2.0", false},
        {"2.0", "v2.0", false},     {"1.0", "1.0", false},      {"", "1.0", true},
        {"1.0", "", false},         {"3-beta", "3", false},     {"3-beta", "3.0", true},
        {"1.2.3.4.5", "1.2.3.4.6", true}, {"x.1", "0.1", false}, {"0.1", "x.1", true},
        {"1.99999999999999999999.1", "1.2", true}, {"V1", "0.5", true},
    };
    for (const auto& [older, newer, expected] : cases) {
        EXPECT_EQ(version_less_than(older, newer), expected) << older << " < " << newer;
    }
}

// Finds the version in steps: the entry in the plugin list, then the manifest under its
// installPath, and the skill file if the list has no usable entry. A host can be installed with no
// version found, and the cases keep that apart from not being installed.
TEST(PluginsInstalledTest, TheClaudeCodeProcedure) {
    struct Case {
        std::string why;
        std::map<std::string, std::string> files;  // under the home
        std::map<std::string, std::string> env;
        // Two levels: std::nullopt leaves the outer one empty, while std::optional<std::string>()
        // fills it with an empty inner one, meaning installed with an unknown version.
        std::optional<std::optional<std::string>> expected;  // none: not installed
    };
    const std::string list = "/.claude/plugins/installed_plugins.json";
    const std::string skill = "/.claude/skills/tolv-cli/SKILL.md";
    // In a list the last object is taken and the 5 after it is passed over; since that object has
    // no version, the 1.0 before it is not used. In the skill file the front matter may start
    // after other lines and may lack its closing mark. There the key is matched in small letters,
    // an empty value lets the search go on, and nested quotes are removed, so "'5.5'" gives 5.5.
    // An empty CLAUDE_CONFIG_DIR counts as unset.
    const Case cases[] = {
        {"nothing", {}, {}, std::nullopt},
        {"own version, trimmed", {{list, R"({"vantorel-orvane@vantorel-community": {"version": " 1.4 "}})"}}, {},
         "1.4"},
        {"the short key", {{list, R"({"vantorel-orvane": [{"version": "0.9"}]})"}}, {}, "0.9"},
        {"the last object decides",
         {{list, R"({"vantorel-orvane": [{"version": "1.0"}, {"installPath": "  "}, 5]})"}}, {},
         std::optional<std::string>()},
        {"installPath's manifest",
         {{list, R"({"vantorel-orvane": {"version": "", "installPath": " /home/me/p "}})"},
          {"/p/.claude-plugin/plugin.json", R"({"version": " 2.1 "})"}},
         {},
         "2.1"},
        {"installPath's manifest unreadable",
         {{list, R"({"vantorel-orvane": {"installPath": "/home/me/q"}})"}}, {}, std::optional<std::string>()},
        {"no object in the entry: the skill file",
         {{list, R"({"vantorel-orvane": [1, "x"]})"}, {skill, "---\nname: tolv\nversion: \"3.0.1\"\n---\n"}}, {},
         "3.0.1"},
        {"a list that is not an object: the skill file",
         {{list, R"([{"vantorel-orvane": {"version": "1"}}])"}, {skill, "---\nversion: '4'\n"}}, {}, "4"},
        {"skill file without front matter", {{skill, "version: 1.0\n"}}, {}, std::optional<std::string>()},
        {"skill version after the front matter closed",
         {{skill, "---\nname: x\n---\nversion: 1.0\n"}}, {}, std::optional<std::string>()},
        {"skill: an empty value goes on, CRLF lines",
         {{skill, "intro\r\n --- \r\nversion:\r\nVersion: 7\r\n version : \"'5.5'\"\r\n---\r\n"}}, {}, "5.5"},
        {"CLAUDE_CONFIG_DIR elsewhere", {{"/other/plugins/installed_plugins.json", R"({"vantorel-orvane": {}})"}},
         {{"CLAUDE_CONFIG_DIR", "/home/me/other"}}, std::optional<std::string>()},
        {"CLAUDE_CONFIG_DIR empty", {{list, R"({"vantorel-orvane": {"version": "6"}})"}},
         {{"CLAUDE_CONFIG_DIR", ""}}, "6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        MemoryFileSystem fs;
        for (const auto& [path, content] : c.files) {
            fs.add_file(kHome + path, content);
        }
        MapEnv env{{"HOME", kHome}};
        for (const auto& [name, value] : c.env) {
            env.set(name, value);
        }
        const InstalledVersions installed = installed_plugin_versions(env, fs);
        const auto found = installed.find("claude-code");
        // Fatal, since found is dereferenced below and would be the end iterator if an expected
        // host were absent.
        ASSERT_EQ(found != installed.end(), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(found->second.version, *c.expected);
        }
    }
}

TEST(PluginsInstalledTest, TheFirstExistingProbeOfARowDecides) {
    MemoryFileSystem fs;
    MapEnv env{{"HOME", kHome}, {"APPDATA", "/appdata"}};
    // openclaw: the home manifest exists but is unreadable JSON; the APPDATA one is never looked at.
    fs.add_file(kHome + "/.openclaw/plugins/openclaw-vantorel-orvane/package.json", "{");
    fs.add_file("/appdata/openclaw/plugins/openclaw-vantorel-orvane/package.json", R"({"version": "1"})");
    // alma: only under APPDATA, version not text.
    fs.add_file("/appdata/alma/plugins/vantorel-orvane/package.json", R"({"version": 1})");
    // droid: only under APPDATA, version kept untrimmed.
    fs.add_file("/appdata/droid/plugins/vantorel-orvane/package.json", R"({"version": " 0.2 "})");
    // bub: a folder where the manifest would be still counts.
    fs.add_dir(kHome + "/.config/bub/plugins/vantorel-orvane-bub/package.json");
    // Four hosts have a file at one of their probes. Broken JSON, a numeric version and a folder
    // each leave the version empty but do not remove the host from the result.
    const InstalledVersions installed = installed_plugin_versions(env, fs);
    ASSERT_EQ(installed.size(), 4u);
    EXPECT_EQ(installed.at("openclaw").version, std::nullopt);
    EXPECT_EQ(installed.at("alma").version, std::nullopt);
    EXPECT_EQ(installed.at("droid").version, " 0.2 ");
    EXPECT_EQ(installed.at("bub").version, std::nullopt);

    // Without APPDATA only the home probes are tried.
    const InstalledVersions home_only = installed_plugin_versions(MapEnv{{"HOME", kHome}}, fs);
    // The files under /appdata are still there but no longer looked for, which leaves openclaw and
    // bub with their home paths.
    EXPECT_EQ(home_only.size(), 2u);
    EXPECT_EQ(plugin_manifest_locations(MapEnv{{"HOME", kHome}})[1].probes.size(), 1u);
    EXPECT_EQ(plugin_manifest_locations(env)[1].probes.size(), 2u);
}

// The one run of the built program: the registry behind a proxy that refuses, the cache from an
// earlier run on disk.
TEST(PluginsCheckProcessTest, OfflineRunsReportFromTheCache) {
    const std::string home = test::make_temp_dir();
    test::write_file(home + "/.vantorel-orvane/plugin_registry_cache.json", kRegistry);
    test::write_file(home + "/.claude/plugins/installed_plugins.json",
                     R"({"vantorel-orvane@vantorel-community": [{"version": "1.2"}]})");
    test::write_file(home + "/.openclaw/plugins/openclaw-vantorel-orvane/package.json", R"({"version": "0.3.0"})");
    // An empty file does as well as the broken one in install_some, because its presence alone
    // makes Cursor installed.
    test::write_file(home + "/.cursor/mcp.json", "");
    test::write_file(home + "/.gemini/extensions/vantorel-orvane-gemini-cli/gemini-extension.json",
                     R"({"version": "v2.0"})");
    test::RunOptions options;
    options.cwd = home;
    // Both spellings are set, so the request goes to the refusing proxy whichever of the two names
    // is read.
    options.env = {{"https_proxy", "http://127.0.0.1:9"}, {"HTTPS_PROXY", "http://127.0.0.1:9"}};
    RunResult run = test::run_tolv({"plugins"}, options);
    EXPECT_EQ(run.out, kCheckReport);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 0);

    run = test::run_tolv({"plugins", "check", "--json"}, options);
    const Json report = Json::parse(run.out);
    EXPECT_EQ(report["updates_available"], 1);
    EXPECT_EQ(report["plugins"].size(), 5u);
    EXPECT_EQ(run.code, 0);
    // The failed request left the file on disk byte for byte as it was.
    EXPECT_EQ(test::read_file(home + "/.vantorel-orvane/plugin_registry_cache.json"), kRegistry);
}

}  // namespace
}  // namespace tolv
