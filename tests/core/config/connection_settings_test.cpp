/*
 * Checks how the server URL, API key and default Space are chosen from flag, environment and
 * config.json, and how a path meant for the server is rewritten. The table tests give each case
 * its own temporary folder: env_with_config writes the case's config.json there and returns an
 * environment pointing at it, so no case reads a file left by another. The resolver is then called
 * on that environment and its answer compared with the row. The remaining tests pass JSON or an
 * environment straight in and need no file.
 */
#include "core/config/connection_settings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/config/server_local_path.h"
#include "core/env.h"
#include "fake_server/temp_dir.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

using EnvMap = std::map<std::string, std::string, std::less<>>;

// An environment whose config.json (in `dir`) holds `config` (no file when it is null).
MapEnv env_with_config(const test::TempDir& dir, EnvMap values, const Json& config) {
    // Set last, so it replaces a folder the case itself might list, and the lookup reads this
    // case's file.
    values["TOLV_CLI_CONFIG_DIR"] = dir.path();
    // Json null stands for a missing file, which differs from an empty object: that would be
    // written out as a real file with no keys.
    if (!config.is_null()) {
        test::write_file(dir.file("config.json"), config.dump(2));
    }
    return MapEnv(std::move(values));
}

struct UrlCase {
    std::optional<std::string> flag;
    EnvMap env;
    Json config;
    std::string url;
    ApiUrlSource source;
};

TEST(ResolveApiUrlTest, PrecedenceTable) {
    const std::vector<UrlCase> cases = {
        {" http://flag:1/ ",
         {{"TOLV_API_URL", "http://env"}},
         {{"apiUrl", "http://cfg"}},
         "http://flag:1",
         ApiUrlSource::Flag},
        {" ", {{"TOLV_API_URL", "http://env///"}}, {{"apiUrl", "http://cfg"}}, "http://env", ApiUrlSource::Environment},
        {std::nullopt,
         {{"TOLV_API_URL", "\u00A0\t"}},
         {{"apiUrl", "http://cfg/"}},
         "http://cfg",
         ApiUrlSource::ConfigFile},
        {std::nullopt,
         {{"TOLV_API_URL", "http://\xFF"}},
         {{"apiUrl", ""}, {"api_url", "http://old"}},
         "http://old",
         ApiUrlSource::ConfigFile},
        {std::nullopt, {}, {{"apiUrl", 5}, {"api_url", "  http://old\\ "}}, "http://old\\", ApiUrlSource::ConfigFile},
        {"///", {}, nullptr, "", ApiUrlSource::Flag},
        {std::nullopt, {}, {{"apiUrl", " "}}, "http://127.0.0.1:14242", ApiUrlSource::Default},
        {std::nullopt, {}, nullptr, "http://127.0.0.1:14242", ApiUrlSource::Default},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        MapEnv env = env_with_config(dir, c.env, c.config);
        const ResolvedApiUrl resolved = resolve_api_url(c.flag, env);
        EXPECT_EQ(resolved.url, c.url) << c.flag.value_or("(no flag)");
        EXPECT_EQ(resolved.source, c.source) << c.url;
    }
    // These labels are compared as exact text, so renaming one has to be done here too.
    EXPECT_EQ(api_url_source_label(ApiUrlSource::Flag), "flag");
    EXPECT_EQ(api_url_source_label(ApiUrlSource::Environment), "env");
    EXPECT_EQ(api_url_source_label(ApiUrlSource::ConfigFile), "config");
    EXPECT_EQ(api_url_source_label(ApiUrlSource::Default), "default");
}

struct KeyCase {
    EnvMap env;
    Json config;
    std::string key;
};

// Unlike the URL, a key variable that is set decides the matter even when blank; only one that is
// not UTF-8 lets the file be read. Within the file a blank "apiKey" does yield to "api_key", so "
// " and " old " give "old". With nothing usable the result is an empty string, not an error.
TEST(ResolveApiKeyTest, PrecedenceTable) {
    const std::vector<KeyCase> cases = {
        {{{"TOLV_API_KEY", "  k1  "}}, {{"apiKey", "cfg"}}, "k1"},
        // Set but blank: no key, and the file is not consulted.
        {{{"TOLV_API_KEY", ""}}, {{"apiKey", "cfg"}}, ""},
        {{{"TOLV_API_KEY", " \u3000"}}, {{"apiKey", "cfg"}}, ""},
        {{{"TOLV_API_KEY", "\xFF"}}, {{"apiKey", "cfg"}}, "cfg"},
        {{}, {{"apiKey", "   "}, {"api_key", " old "}}, "old"},
        {{}, {{"apiKey", true}}, ""},
        {{}, nullptr, ""},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        MapEnv env = env_with_config(dir, c.env, c.config);
        EXPECT_EQ(resolve_api_key(env), c.key) << c.config.dump();
    }
}

struct SpaceCase {
    EnvMap env;
    Json config;
    // An empty string and nullopt are different answers: the first means a Space id was set to
    // nothing, the second that none was set.
    std::optional<std::string> space_id;
};

// Values come back verbatim, so " Team A " keeps its spaces, and an empty TOLV_SPACE still beats
// both TOLV_SPACE_ID and the file. Only a value that is not UTF-8 is skipped.
TEST(DefaultSpaceIdTest, PrecedenceTable) {
    const std::vector<SpaceCase> cases = {
        {{{"TOLV_SPACE", ""}, {"TOLV_SPACE_ID", "env-id"}}, {{"space_id", "cfg"}}, ""},
        {{{"TOLV_SPACE", " Team A "}}, nullptr, " Team A "},
        {{{"TOLV_SPACE_ID", "env-id"}}, {{"space_id", "cfg"}}, "env-id"},
        {{{"TOLV_SPACE", "\xFF"}}, {{"space_id", ""}}, ""},
        {{}, {{"space_id", " cfg "}, {"space", "Name"}}, " cfg "},
        // A name needs the roster: it is never the default Space.
        {{}, {{"space", "Name"}}, std::nullopt},
        {{}, {{"space_id", 3}}, std::nullopt},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        MapEnv env = env_with_config(dir, c.env, c.config);
        EXPECT_EQ(default_space_id(env), c.space_id) << c.config.dump();
    }
}

TEST(ResolveSpaceFromConfigTest, NameIsTrimmedIdIsVerbatim) {
    auto keys = resolve_space_from_config(Json{{"space", "  Research  "}, {"space_id", ""}});
    EXPECT_EQ(keys.space, "Research");
    EXPECT_EQ(keys.space_id, "");
    // A name that is blank after trimming counts as absent, while the empty id above was kept as a
    // value; a null id is absent.
    keys = resolve_space_from_config(Json{{"space", " \t "}, {"space_id", nullptr}});
    EXPECT_EQ(keys.space, std::nullopt);
    EXPECT_EQ(keys.space_id, std::nullopt);
    // A config that is valid JSON but not an object gives no name instead of throwing.
    keys = resolve_space_from_config(Json::array({"space"}));
    EXPECT_EQ(keys.space, std::nullopt);
}

// For a loopback server a relative path is joined to TOLV_CLI_ORIGINAL_CWD; for any other host it
// is sent as typed.
TEST(ResolveServerLocalPathTest, OnlyLoopbackServersGetAbsolutePaths) {
    MapEnv env({{"HOME", "/home/u"}, {"TOLV_CLI_ORIGINAL_CWD", "/work/here"}});
    EXPECT_EQ(resolve_server_local_path("out.json", "http://127.0.0.1:14242", env), "/work/here/out.json");
    EXPECT_EQ(resolve_server_local_path("out.json", "https://example.com", env), "out.json");
    EXPECT_EQ(resolve_server_local_path("~/x.json", "http://localhost:1", env), "/home/u/x.json");
    EXPECT_EQ(resolve_server_local_path("/abs/x.json", "http://localhost:1", env), "/abs/x.json");
    // An empty HOME falls back to USERPROFILE. The tilde alone is replaced and no separator is
    // added, so "~x" with "/p" becomes "/px".
    MapEnv empty_home({{"HOME", ""}, {"USERPROFILE", "/p"}, {"TOLV_CLI_ORIGINAL_CWD", "/w"}});
    EXPECT_EQ(resolve_server_local_path("~x", "http://[::1]:1", empty_home), "/px");
    // With no home folder the tilde stays as an ordinary character, and the path is joined like
    // any relative one.
    MapEnv no_home(EnvMap{{"TOLV_CLI_ORIGINAL_CWD", "/w"}});
    EXPECT_EQ(resolve_server_local_path("~/x", "http://[::1]:1", no_home), "/w/~/x");
}

// Folder names are bytes: one that is not UTF-8 still gives the folder, shown with U+FFFD in the text
// the server receives.
TEST(ResolveServerLocalPathTest, FoldersThatAreNotUtf8AreUsedLossily) {
    // USERPROFILE is set so that a wrong fallback would show up as "/p/x.json": here bad bytes do
    // not make HOME count as unset.
    MapEnv latin1({{"HOME", "/home/m\xFCller"}, {"USERPROFILE", "/p"}, {"TOLV_CLI_ORIGINAL_CWD", "/w\xE9rk"}});
    EXPECT_EQ(resolve_server_local_path("~/x.json", "http://localhost:1", latin1), "/home/m\uFFFDller/x.json");
    EXPECT_EQ(resolve_server_local_path("x.json", "http://localhost:1", latin1), "/w\uFFFDrk/x.json");
}

}  // namespace
}  // namespace tolv
