/*
 * Works out from the environment and a destination identity where the projection keeps its files,
 * and names the hidden temporary files of a run. `resolve_projection_paths` brings the separate
 * lookups together, and all of them build on the resolved home folder. A temporary name carries
 * the process id and time of its run; the parsing functions read the id back so that the cleanup
 * can tell ended runs from live ones. The join, parent and file-name helpers work on text alone
 * and never look at the disk.
 */
#include "skill_projection/paths.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "core/clock.h"
#include "core/env.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/hash/sha256.h"
#include "core/http/loopback.h"
#include "core/http/url_parts.h"
#include "core/json/formatted_lines.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

bool is_remote_base_url(std::string_view base_url) {
    const auto parsed = http::parse_url(base_url);
    if (!parsed || parsed->path.find("/remote-api") != std::string::npos) {
        return true;
    }
    return !is_loopback_url(base_url);
}

std::optional<std::string> resolve_home_dir(const Env& env) {
    if (auto home = home_folder(env)) {
        return home;
    }
    const auto drive = non_empty_raw(env, "HOMEDRIVE");
    const auto path = non_empty_raw(env, "HOMEPATH");
    // Both variables are needed; one alone gives no home.
    if (drive && path) {
        // A path that starts with a separator is appended as it is: "/mnt/c" and "/Users/x" give
        // "/mnt/c/Users/x". Otherwise `path_join` puts the slash between them.
        std::string home = path->front() == '/' || path->front() == '\\' ? *drive + *path : path_join(*drive, *path);
        // As for HOME: a home relative to the current folder is none.
        if (std::filesystem::path(home).is_absolute()) {
            return home;
        }
    }
    return std::nullopt;
}

std::string resolve_config_dir(const Env& env, const std::string& home) {
    if (const auto xdg = non_empty_raw(env, "XDG_CONFIG_HOME")) {
        // A blank value counts as unset. One that is not valid UTF-8 skips the blank test and is
        // used as it stands.
        if (!is_valid_utf8(*xdg) || !is_blank(*xdg)) {
            return *xdg;
        }
    }
    return path_join(home, ".config");
}

std::string resolve_desktop_settings_file(const Env& env, const std::string& home) {
    // The most exact setting wins: the file itself, then its folder, then the application-data
    // folder.
    if (auto file = non_empty_raw(env, "TOLV_APP_SETTINGS")) {
        return *file;
    }
    if (const auto dir = non_empty_raw(env, kAppConfigDirVariable)) {
        return path_join(*dir, "app-settings.json");
    }
    // On Linux the application-data folder is the configuration folder unless APPDATA names one.
    const std::string app_data = non_empty_raw(env, "APPDATA").value_or(resolve_config_dir(env, home));
    return path_join(path_join(app_data, "co.vantorel.orvane.desktop"), "app-settings.json");
}

std::string resolve_skills_home(const Env& env) {
    const auto home = resolve_home_dir(env);
    // A home folder is required even when the skills-home variable is set.
    if (!home) {
        throw Error("could not resolve the local home directory");
    }
    return non_empty_raw(env, kSkillsHomeVariable).value_or(path_join(*home, ".vantorel-orvane"));
}

ProjectionPaths resolve_projection_paths(const Env& env, std::string_view destination_id) {
    ProjectionPaths paths;
    // Goes first because it throws when there is no home, which is what makes the dereferences of
    // `home` below valid.
    paths.skills_home = resolve_skills_home(env);
    const auto home = resolve_home_dir(env);
    paths.config_dir = resolve_config_dir(env, *home);
    paths.desktop_settings_file = resolve_desktop_settings_file(env, *home);
    paths.home_dir = *home;
    // An identity is 64 hex digits, the length of a SHA-256 in hex. As it becomes a folder name,
    // the digit check also keeps slashes and dots out of the path.
    if (destination_id.size() != 64) {
        throw Error("invalid Skill projection destination identity");
    }
    std::string lowered;
    for (const char c : destination_id) {
        if (!is_hex_digit(c)) {
            throw Error("invalid Skill projection destination identity");
        }
        // Lowered so that both spellings of one identity, "AB..." and "ab...", lead to the same
        // folder.
        lowered.push_back(c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    paths.destination_dir = path_join(path_join(paths.skills_home, "skill-projections"), lowered);
    paths.projection_root = path_join(paths.destination_dir, "skills-active");
    return paths;
}

std::string path_join(std::string_view dir, std::string_view name) {
    std::string joined(dir);
    // An empty `dir` gives the bare name and not "/name", and a `dir` that ends in a slash gets no
    // second one.
    if (!joined.empty() && joined.back() != '/') {
        joined.push_back('/');
    }
    joined.append(name);
    return joined;
}

std::string path_parent(std::string_view path) {
    // Trailing slashes are dropped, but a lone "/" stays: "/a/b/" gives "/a", "/a" and "/" give
    // "/", and "a" gives an empty string.
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos) {
        return "";
    }
    return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

std::string_view path_file_name(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const auto slash = path.find_last_of('/');
    // The view points into the caller's text and must not outlive it. "/a/b/" gives "b"; "/" gives
    // an empty view.
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string hidden_name_stamp(const Clock& clock) {
    const auto since_epoch = clock.now().time_since_epoch();
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    // A time before the epoch is written as 0, as a minus sign would add a second dash to the
    // stamp.
    return std::to_string(::getpid()) + "-" + std::to_string(nanos < 0 ? 0 : nanos);
}

std::optional<std::int64_t> hidden_name_stamp_pid(std::string_view stamp) {
    const auto dash = stamp.find('-');
    // Splits at the first dash. The time part must be a plain number too, but it is only checked
    // and then dropped.
    if (dash == std::string_view::npos || !decimal_pid(stamp.substr(dash + 1))) {
        return std::nullopt;
    }
    return decimal_pid(stamp.substr(0, dash));
}

std::string hidden_temp_name(const Clock& clock, std::string_view prefix) {
    return std::string(prefix) + hidden_name_stamp(clock) + ".tmp";
}

std::optional<std::int64_t> hidden_temp_name_pid(std::string_view prefix, std::string_view name) {
    static constexpr std::string_view kSuffix = ".tmp";
    // The length test keeps prefix and suffix from overlapping: with prefix "a.tmp" the name
    // "a.tmp" passes the first two tests, and the subtraction below would wrap around.
    if (!name.starts_with(prefix) || !name.ends_with(kSuffix) || name.size() < prefix.size() + kSuffix.size()) {
        return std::nullopt;
    }
    // With prefix ".x-", ".x-42-7.tmp" has 11 characters; 11 - 3 - 4 leaves the 4 of "42-7", so
    // the id is 42.
    return hidden_name_stamp_pid(name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size()));
}

ProcessProbe runs_under_way(const ProjectionIo& io) {
    // This process's own id counts as not under way, so a name bearing it is treated like that of
    // an ended run. The probe holds a reference to `io` and must not outlive it.
    return [&io](std::int64_t pid) { return pid != ::getpid() && io.process_running(pid); };
}

void remove_dead_hidden_temps(ProjectionIo& io, const std::string& dir, std::string_view prefix) {
    // Names that do not parse as prefix, id, time and ".tmp" yield no process id.
    remove_ended_runs_temp_files(
        io.fs, dir, [prefix](std::string_view name) { return hidden_temp_name_pid(prefix, name); }, runs_under_way(io),
        io.clock.now());
}

}  // namespace tolv
