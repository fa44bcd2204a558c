// The update state: release versions, the cache file, where the program runs from and the status
// the cache alone gives.
#include "core/update_check.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "support/memory_file_system.h"

namespace tolv {
namespace {

using test::MemoryFileSystem;

// Missing parts count as 0, so "v1.2" is 1.2.0, and what follows "-" or "+" is dropped. Outer
// blanks and leading lower-case "v"s are skipped, but a capital "V", a blank inside, an empty part
// or a fourth part gives no version. The last row is UINT64_MAX + 1, which must be refused, not
// wrapped to 0.
TEST(ReleaseVersionTest, ReadsReleaseNumbersOnly) {
    const std::pair<std::string, std::optional<ReleaseVersion>> cases[] = {
        {"0.11.0", ReleaseVersion{0, 11, 0}},
        {"v1.2", ReleaseVersion{1, 2, 0}},
        {"2", ReleaseVersion{2, 0, 0}},
        {"0.10.84-rc.1", ReleaseVersion{0, 10, 84}},
        {"  vv3.4.5+build.7 ", ReleaseVersion{3, 4, 5}},
        {"18446744073709551615.0.1", ReleaseVersion{UINT64_MAX, 0, 1}},
        {"1.2.3.4", std::nullopt},
        {"1..2", std::nullopt},
        {"1.2.", std::nullopt},
        {"V1.0", std::nullopt},
        {"-1.0", std::nullopt},
        {"v", std::nullopt},
        {"", std::nullopt},
        {"1.2.x", std::nullopt},
        {"1. 2", std::nullopt},
        {"18446744073709551616", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_release_version(text), expected) << text;
    }
    EXPECT_LT(*parse_release_version("0.10.83"), *parse_release_version("0.11"));
    // Parts compare as numbers: 9 is below 83, though as text "0.10.9" would sort after "0.10.83".
    EXPECT_LT(*parse_release_version("0.10.9"), *parse_release_version("0.10.83"));
}

TEST(UpdateCheckCacheTest, FileIsThreeKeysInOrderWithoutFinalNewline) {
    EXPECT_EQ(update_check::cache_text({1768471200, "0.11.0", 0}),
              "{\n  \"last_checked_epoch\": 1768471200,\n  \"latest\": \"0.11.0\",\n  \"last_hinted_epoch\": 0\n}");
    // An unknown latest release is written as null; its key is not left out.
    EXPECT_EQ(update_check::cache_text({}),
              "{\n  \"last_checked_epoch\": 0,\n  \"latest\": null,\n  \"last_hinted_epoch\": 0\n}");
}

TEST(UpdateCheckCacheTest, ReadingIsLenientButAnythingMalformedIsTheEmptyCache) {
    using update_check::Cache;
    // One bad value discards the whole cache: with last_checked_epoch at -1, the good "0.11.0" is
    // lost too. Unknown keys are ignored even when repeated, while a known key given twice is
    // malformed. 1.0 is refused because a time must be written as an integer, and blanks inside
    // latest are kept.
    const std::pair<std::string, Cache> cases[] = {
        {R"({"last_checked_epoch": 5, "latest": "0.11.0", "last_hinted_epoch": 7})", {5, "0.11.0", 7}},
        {R"({"latest": " 1.0 "})", {0, " 1.0 ", 0}},
        {R"({"last_checked_epoch": 5, "other": [1, 2], "other": {}})", {5, std::nullopt, 0}},
        {R"({"latest": null, "last_hinted_epoch": 18446744073709551615})", {0, std::nullopt, UINT64_MAX}},
        {"  {}  \n", {}},
        {"", {}},
        {"not json", {}},
        {R"({"last_checked_epoch": 5} x)", {}},
        {R"({"last_checked_epoch": 5}{})", {}},
        {R"({"last_checked_epoch": 5, "last_checked_epoch": 6})", {}},
        {R"({"latest": "a", "latest": "b"})", {}},
        {R"({"last_checked_epoch": -1, "latest": "0.11.0"})", {}},
        {R"({"last_checked_epoch": 1.5, "latest": "0.11.0"})", {}},
        {R"({"last_checked_epoch": 1.0, "latest": "0.11.0"})", {}},
        {R"({"last_hinted_epoch": 18446744073709551616, "latest": "0.11.0"})", {}},
        {R"({"last_checked_epoch": "5", "latest": "0.11.0"})", {}},
        {R"({"latest": 11})", {}},
        {R"(["0.11.0"])", {}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(update_check::parse_cache(text), expected) << text;
    }
}

TEST(UpdateCheckCacheTest, WithoutAConfigurationFolderNothingIsReadOrWritten) {
    MemoryFileSystem fs;
    MapEnv env;
    save_update_check_cache(fs, env, {5, "1.0.0", 6});
    EXPECT_EQ(load_update_check_cache(fs, env), update_check::Cache{});
    // Compared with a fresh file system, so the check holds whatever paths a new one already
    // lists.
    EXPECT_EQ(fs.paths(), MemoryFileSystem().paths());

    // The same calls with the folder set now round-trip, which shows that the empty result above
    // came from the missing setting.
    env.set("TOLV_CLI_CONFIG_DIR", "/cfg");
    save_update_check_cache(fs, env, {5, "1.0.0", 6});
    EXPECT_EQ(load_update_check_cache(fs, env), (update_check::Cache{5, "1.0.0", 6}));
    EXPECT_TRUE(fs.content("/cfg/cli-update-check.json").has_value());
}

// A path component must equal "app" in full, ignoring case: "APP" counts even as the last one,
// "apps" and "My App" do not. A tolv-server beside the program counts as a file or as a folder. An
// unknown or empty path, or the bare root, is taken as inside.
TEST(AppBundleTest, AnAppFolderOrTheServerBesideTheProgramMeansInsideTheApp) {
    MemoryFileSystem fs;
    fs.add_file("/opt/both/tolv", "");
    fs.add_file("/opt/both/tolv-server", "");
    fs.add_dir("/opt/dir/tolv-server");
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"/usr/local/bin/tolv", false},
        {"/opt/App/tolv", true},
        {"/opt/app/bin/tolv", true},
        {"/home/me/APP", true},
        {"/opt/apps/tolv", false},
        {"/opt/My App/tolv", false},
        {"/opt/both/tolv", true},
        {"/opt/dir/tolv", true},
        {"/", true},
        {"", true},
        {std::nullopt, true},
    };
    for (const auto& [path, inside] : cases) {
        EXPECT_EQ(running_inside_app_bundle(fs, path), inside) << path.value_or("(unknown)");
    }
}

TEST(UpdateStatusTest, ComesFromTheCacheAlone) {
    // "0.10.84-beta.1" reads as 0.10.84 and so is newer than 0.10.83. Four parts or a word cannot
    // be read as a version, so they offer no update.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, false},   {"0.11.0", true},   {"0.10.84-beta.1", true}, {"0.11", true},
        {"0.10.83", false},      {"0.10.8", false},  {"0.11.0.1", false},      {"soon", false},
    };
    for (const auto& [latest, available] : cases) {
        const UpdateStatus status = update_status_of({0, latest, 0});
        EXPECT_EQ(status.latest, latest);
        // The running version is fixed here, in the rows around it and in the JSON below; a
        // version bump has to change them together.
        EXPECT_EQ(status.current, "0.10.83");
        EXPECT_EQ(status.update_available, available) << latest.value_or("(none)");
    }
    // The comparison is on text, so key order matters: a plain nlohmann::json sorts its keys and
    // would put "command" first.
    EXPECT_EQ(update_status_json(update_status_of({})).dump(),
              R"({"current":"0.10.83","latest":null,"update_available":false,"command":"pipx upgrade tolv-cli"})");
    // A latest that cannot be read is still reported as it stands; only the update flag stays
    // false.
    EXPECT_EQ(update_status_json(update_status_of({0, "0.11.0.1", 0})).dump(),
              R"({"current":"0.10.83","latest":"0.11.0.1","update_available":false,"command":"pipx upgrade tolv-cli"})");
}

}  // namespace
}  // namespace tolv
