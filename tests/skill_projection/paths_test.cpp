// The destination identity, the local-or-remote decision, the projection's folders and the names of
// its writers' temporary files.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/error.h"
#include "skill_projection/paths.h"

namespace tolv {
namespace {

// Pins fixed results for the functions that turn a server URL, a key and the environment into a
// destination's identity and folders. Each case hands its inputs in directly, the environment as a
// MapEnv, so the expected paths do not depend on the variables of the machine running the tests.
// The tests share no fixture and can run in any order. The identity names the destination's
// folder, so a change to what is hashed would also send an existing destination to a different
// folder.
TEST(DestinationIdentityTest, HashesUrlZeroByteAndKey) {
    EXPECT_EQ(compute_destination_identity("http://127.0.0.1:9/remote-api", "key-1"),
              "19e972e0412b61d556aa67c9995b14abb00aea3a2f7ad2b2e05e5b640ecf43df");
    // No key still hashes the zero byte, so it names another destination than any key.
    EXPECT_EQ(compute_destination_identity("http://127.0.0.1:9/remote-api", ""),
              "405d302baba9549469fd4ec6369ba552b39033ed64e93a0519b83dd36b79af85");
}

TEST(RemoteBaseUrlTest, DecidesByParsedHostAndPath) {
    struct Case {
        const char* url;
        bool remote;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:14242", false},
        {"http://127.9.9.9/api", false},
        {"http://LOCALHOST:8080", false},
        {"http://[::1]/api", false},
        {"http://[::1]/remote-api", true},
        {"http://localhost/x/remote-api-v2", true},
        {"http://127.0.0.1:9/remote-api", true},
        {"http://0.0.0.0:8080", true},
        {"http://localhost.example.com", true},
        {"http://[::ffff:127.0.0.1]/", true},
        {"https://memory.example.com", true},
        {"http://user:pw@127.0.0.1/", false},
        {"http://127.0.0.1@memory.example.com/", true},
        {"localhost:8080", true},
        {"127.0.0.1:8080", true},
        {"not a url", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_remote_base_url(c.url), c.remote) << c.url;
    }
}

TEST(ProjectionPathsTest, LaysOutOneDestinationUnderTheSkillsHome) {
    const MapEnv env{{"HOME", "/home/me"}};
    // Upper case on purpose: the folder must come out in lower case, so both spellings of one
    // identity share a folder.
    const std::string id(64, 'A');
    const ProjectionPaths paths = resolve_projection_paths(env, id);
    const std::string lower(64, 'a');
    EXPECT_EQ(paths.skills_home, "/home/me/.vantorel-orvane");
    EXPECT_EQ(paths.destination_dir, "/home/me/.vantorel-orvane/skill-projections/" + lower);
    // The root is one level inside destination_dir, where a refresh also puts its snapshot and
    // backup roots as siblings.
    EXPECT_EQ(paths.projection_root, "/home/me/.vantorel-orvane/skill-projections/" + lower + "/skills-active");
    EXPECT_EQ(paths.config_dir, "/home/me/.config");
    EXPECT_EQ(paths.desktop_settings_file, "/home/me/.config/co.vantorel.orvane.desktop/app-settings.json");
    EXPECT_EQ(paths.home_dir, "/home/me");
}

TEST(ProjectionPathsTest, RefusesIdentitiesThatAreNot64HexDigits) {
    const MapEnv env{{"HOME", "/home/me"}};
    // Lengths 63 and 65 sit on either side of the limit; the third has 64 characters, so only the
    // check for hex digits can refuse it.
    for (const std::string& id : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g"}) {
        try {
            resolve_projection_paths(env, id);
            ADD_FAILURE() << id;
        } catch (const Error& error) {
            EXPECT_EQ(error.chain(), "invalid Skill projection destination identity");
        }
    }
}

TEST(ProjectionPathsTest, EnvironmentChoosesTheFolders) {
    struct Case {
        MapEnv env;
        const char* skills_home;
        const char* config_dir;
        const char* settings;
    };
    // An empty skills home counts as unset, but one of two spaces is used as it stands, whereas a
    // blank XDG_CONFIG_HOME falls back to .config. For the settings file TOLV_APP_SETTINGS beats
    // TOLV_APP_CONFIG_DIR, which beats APPDATA, which beats the config folder: with /x and /ad
    // both set, config_dir is /x yet the settings lie under /ad.
    const std::vector<Case> cases = {
        {MapEnv{{"HOME", "/h"}, {"TOLV_CLIENT_SKILLS_HOME", ""}}, "/h/.vantorel-orvane", "/h/.config",
         "/h/.config/co.vantorel.orvane.desktop/app-settings.json"},
        {MapEnv{{"HOME", "/h"}, {"TOLV_CLIENT_SKILLS_HOME", "  "}, {"XDG_CONFIG_HOME", " \t"}}, "  ", "/h/.config",
         "/h/.config/co.vantorel.orvane.desktop/app-settings.json"},
        {MapEnv{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/x"}, {"APPDATA", "/ad"}}, "/h/.vantorel-orvane", "/x",
         "/ad/co.vantorel.orvane.desktop/app-settings.json"},
        {MapEnv{{"HOME", "/h"}, {"TOLV_APP_CONFIG_DIR", "/cfg"}, {"APPDATA", "/ad"}}, "/h/.vantorel-orvane",
         "/h/.config", "/cfg/app-settings.json"},
        {MapEnv{{"HOME", ""}, {"USERPROFILE", "/u"}, {"TOLV_APP_SETTINGS", "/s.json"}, {"TOLV_APP_CONFIG_DIR", "/c"}},
         "/u/.vantorel-orvane", "/u/.config", "/s.json"},
    };
    for (const auto& c : cases) {
        // The identity must be valid or the call throws, but it enters none of the three fields
        // compared.
        const ProjectionPaths paths = resolve_projection_paths(c.env, std::string(64, '0'));
        EXPECT_EQ(paths.skills_home, c.skills_home);
        EXPECT_EQ(paths.config_dir, c.config_dir);
        EXPECT_EQ(paths.desktop_settings_file, c.settings);
    }
}

TEST(ProjectionPathsTest, NoHomeFailsEvenWithASkillsHome) {
    // A drive without HOMEPATH makes no home, and the explicit skills home does not stand in for
    // one.
    const MapEnv env{{"HOME", ""}, {"USERPROFILE", ""}, {"HOMEDRIVE", "C:"}, {"TOLV_CLIENT_SKILLS_HOME", "/skills"}};
    try {
        resolve_projection_paths(env, std::string(64, '0'));
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "could not resolve the local home directory");
    }
}

TEST(HiddenTempNameTest, OnlyTheWritersOwnPatternNamesAProcess) {
    const struct {
        const char* name;
        // Empty when the name is not the writer's. A process number too large for 64 bits is
        // clamped to the maximum, so the name still matches.
        std::optional<std::int64_t> pid;
    } cases[] = {
        {".app-settings-4242-17.tmp", 4242},
        {".app-settings-99999999999999999999-0.tmp", std::numeric_limits<std::int64_t>::max()},
        {".app-settings-4242-17.tmp.bak", std::nullopt},
        {".app-settings-4242-17.TMP", std::nullopt},
        {".app-settings-4242.tmp", std::nullopt},
        {".app-settings--17.tmp", std::nullopt},
        {".app-settings-4242-.tmp", std::nullopt},
        {".app-settings-4242-1x.tmp", std::nullopt},
        {".app-settings-.tmp", std::nullopt},
        {"app-settings-4242-17.tmp", std::nullopt},
        {".skill-projection-control-4242-17.tmp", std::nullopt},
    };
    for (const auto& c : cases) {
        // The last row has a well-formed ending but another writer's prefix, so the prefix alone
        // must rule it out.
        EXPECT_EQ(hidden_temp_name_pid(".app-settings-", c.name), c.pid) << c.name;
    }
}

}  // namespace
}  // namespace tolv
