// The update state of the client: the newest release learned from the package index, remembered in
// cli-update-check.json of the configuration folder, and what `status` shows of it without asking
// anyone. The once-a-day check that refreshes it and the hint it prints are the run's own
// (app/update_notice.h).
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/output/json_output.h"

namespace tolv {

class Context;
class Env;
class FileSystem;

// How a person upgrades the client; the hint and `status` name it.
inline constexpr std::string_view kUpgradeCommand = "pipx upgrade tolv-cli";

// A version as releases are numbered: major, minor, patch, ordered in that order.
struct ReleaseVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    auto operator<=>(const ReleaseVersion&) const = default;
};

// Trimmed, every leading lower-case "v" removed, cut before the first "-" or "+", then one to three
// dot-separated runs of ASCII digits (a missing minor or patch is 0). "v1.2" is 1.2.0 and
// "0.10.84-rc.1" is 0.10.84; four parts, an empty part or "V1" are none.
std::optional<ReleaseVersion> parse_release_version(std::string_view text);

namespace update_check {

// What the update check remembers between runs (epochs in whole Unix seconds, 0 = never).
struct Cache {
    std::uint64_t last_checked_epoch = 0;  // the last attempt to ask the package index
    std::optional<std::string> latest;     // the newest release it reported (any text)
    std::uint64_t last_hinted_epoch = 0;   // the last time the hint was printed
    bool operator==(const Cache&) const = default;
};

// The cache file's text: the three keys in order, two-space indent, latest null when absent, no
// final newline.
std::string cache_text(const Cache& cache);
// The cache a file's text holds. Lenient: a missing key is empty; anything that is not one JSON
// object (nothing but white space after it) with each of the three keys at most once and of its type
// (an epoch a non-negative integer within 64 bits, latest text or null) is the empty cache.
Cache parse_cache(std::string_view text);

}  // namespace update_check

// The cache of the run's configuration folder; empty without one or when it does not read.
update_check::Cache load_update_check_cache(const FileSystem& fs, const Env& env);
// Writes the cache whole, creating the configuration folder first; without a folder nothing is
// written, and every failure is ignored.
void save_update_check_cache(FileSystem& fs, const Env& env, const update_check::Cache& cache);

// Whether the program may run from an installation that also carries the server: its path unknown or
// without a parent folder, "tolv-server" beside it, or a component of the path that reads "app" in
// any case.
bool running_inside_app_bundle(const FileSystem& fs, const std::optional<std::string>& program_path);
bool running_inside_app_bundle(Context& ctx);

// The update state from the cache alone: no request, no write.
struct UpdateStatus {
    std::optional<std::string> latest;
    std::string current;
    bool update_available = false;  // both read as release versions and current is the lower
};
UpdateStatus update_status_of(const update_check::Cache& cache);
UpdateStatus cached_update_status(Context& ctx);
// {"current", "latest" (or null), "update_available", "command"}, in this order.
Json update_status_json(const UpdateStatus& status);

}  // namespace tolv
