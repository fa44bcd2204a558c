/*
 * Keeps a small JSON cache of update information and derives from it whether a newer release
 * exists. Loading finds the file below the configuration folder, parses it strictly and falls back
 * to an empty cache on failure; saving checks the folder, creates it and then writes the file. The
 * status functions compare the cached release with the running program's version and render the
 * result as JSON. A separate test judges from the program's path whether it sits in an
 * installation with the server.
 */
#include "core/update_check.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/config/config_dir.h"
#include "core/context.h"
#include "core/decimal.h"
#include "core/file_owners.h"
#include "core/file_system.h"
#include "core/json/bounded_json.h"
#include "core/output/ascii_case.h"
#include "core/output/unicode_text.h"
#include "core/version.h"

namespace tolv {
namespace {

constexpr std::string_view kCacheFileName = "cli-update-check.json";
// The cache is three small values; anything larger is not ours.
constexpr std::size_t kCacheFileCap = 64 * 1024;

// Writer and reader share these keys. Renaming one makes parse_cache treat the value in existing
// files as missing, so it falls back to its default.
constexpr const char* kLastChecked = "last_checked_epoch";
constexpr const char* kLatest = "latest";
constexpr const char* kLastHinted = "last_hinted_epoch";

std::optional<std::filesystem::path> cache_path(const Env& env) {
    auto dir = cli_config_dir(env);
    if (!dir) {
        return std::nullopt;
    }
    return *dir / kCacheFileName;
}

std::optional<std::uint64_t> epoch_value(const Json& value) {
    // The JSON library gives this type to parsed non-negative integers that fit 64 bits, so -1,
    // 1.5 and 1e3 are refused instead of being converted.
    if (!value.is_number_unsigned()) {
        return std::nullopt;
    }
    return value.get<std::uint64_t>();
}

bool newer_than_current(const std::optional<std::string>& latest) {
    if (!latest) {
        return false;
    }
    const auto current = parse_release_version(program_version());
    const auto newest = parse_release_version(*latest);
    // Both texts must parse, and the strict less-than makes equal versions no update. As suffixes
    // are cut, 1.2.0-rc.1 counts as equal to 1.2.0.
    return current && newest && *current < *newest;
}

}  // namespace

std::optional<ReleaseVersion> parse_release_version(std::string_view text) {
    text = trim_white_space(text);
    while (text.starts_with('v')) {
        text.remove_prefix(1);
    }
    text = text.substr(0, text.find_first_of("-+"));
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t parts[3] = {0, 0, 0};
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find('.', start);
        if (count == 3) {
            return std::nullopt;
        }
        const auto value = parse_decimal_u64(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (!value) {
            return std::nullopt;
        }
        parts[count++] = *value;
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return ReleaseVersion{parts[0], parts[1], parts[2]};
}

namespace update_check {

std::string cache_text(const Cache& cache) {
    Json object = Json::object();
    object[kLastChecked] = cache.last_checked_epoch;
    object[kLatest] = cache.latest ? Json(*cache.latest) : Json(nullptr);
    object[kLastHinted] = cache.last_hinted_epoch;
    // The replace handler matters because `latest` may be any text: the default handler would
    // throw on invalid UTF-8.
    return object.dump(2, ' ', false, Json::error_handler_t::replace);
}

Cache parse_cache(std::string_view text) {
    try {
        Json members = Json::array();
        const Json document = parse_outside_json(text, members);
        if (!document.is_object()) {
            return {};
        }
        // Duplicates are counted from the member list, because a lookup in the parsed object gives
        // one value per key and would hide a repeated one. Unknown keys are not counted and are
        // ignored.
        int seen[3] = {0, 0, 0};
        for (const auto& member : members) {
            const auto& key = member[0].get_ref<const std::string&>();
            const char* const keys[3] = {kLastChecked, kLatest, kLastHinted};
            for (int i = 0; i < 3; ++i) {
                if (key == keys[i] && ++seen[i] > 1) {
                    return {};
                }
            }
        }
        Cache cache;
        if (const auto it = document.find(kLastChecked); it != document.end()) {
            const auto epoch = epoch_value(*it);
            if (!epoch) {
                // Returning a fresh cache drops what was read so far; a file is used whole or not
                // at all.
                return {};
            }
            cache.last_checked_epoch = *epoch;
        }
        if (const auto it = document.find(kLatest); it != document.end()) {
            if (it->is_string()) {
                cache.latest = it->get<std::string>();
            } else if (!it->is_null()) {
                return {};
            }
        }
        if (const auto it = document.find(kLastHinted); it != document.end()) {
            const auto epoch = epoch_value(*it);
            if (!epoch) {
                return {};
            }
            cache.last_hinted_epoch = *epoch;
        }
        return cache;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace update_check

update_check::Cache load_update_check_cache(const FileSystem& fs, const Env& env) {
    const auto path = cache_path(env);
    if (!path) {
        return {};
    }
    try {
        return update_check::parse_cache(fs.read_all(path->string(), kCacheFileCap));
    } catch (const std::exception&) {
        return {};
    }
}

void save_update_check_cache(FileSystem& fs, const Env& env, const update_check::Cache& cache) {
    const auto path = cache_path(env);
    if (!path) {
        return;
    }
    // No cache is worth a file of root's in a user's folder, or one written where another user's link
    // leads.
    try {
        // Comes before make_dirs so that nothing is created in a refused folder.
        refuse_folder_others_steer(fs, path->parent_path().string());
    } catch (const Error&) {
        return;
    }
    try {
        fs.make_dirs(path->parent_path().string(), 0700);
    } catch (const std::exception&) {
        // The write below fails on its own when the folder is really missing.
    }
    try {
        fs.write_atomic(path->string(), update_check::cache_text(cache));
    } catch (const std::exception&) {
        // A cache that cannot be written only means asking again next time.
    }
}

bool running_inside_app_bundle(const FileSystem& fs, const std::optional<std::string>& program_path) {
    if (!program_path || program_path->empty()) {
        return true;
    }
    const std::filesystem::path path(*program_path);
    // A path ending in a separator, such as "/opt/tolv/", has no filename and so names no program.
    if (!path.has_filename() || path == path.root_path()) {
        return true;
    }
    const std::filesystem::path beside = path.parent_path() / "tolv-server";
    if (fs.info(beside.string()).exists()) {
        return true;
    }
    for (const auto& component : path) {
        const std::string text = component.string();
        // Whole components are compared, so "/srv/App/bin/tolv" matches and "/srv/myapp/bin/tolv"
        // does not. A component that is not valid UTF-8 is passed over.
        if (is_valid_utf8(text) && equals_ignoring_ascii_case(text, "app")) {
            return true;
        }
    }
    return false;
}

bool running_inside_app_bundle(Context& ctx) {
    return running_inside_app_bundle(ctx.fs(), ctx.program_path());
}

UpdateStatus update_status_of(const update_check::Cache& cache) {
    UpdateStatus status;
    // The cached text is kept even if it is no release version; update_available is then false.
    status.latest = cache.latest;
    status.current = std::string(program_version());
    status.update_available = newer_than_current(cache.latest);
    return status;
}

UpdateStatus cached_update_status(Context& ctx) {
    return update_status_of(load_update_check_cache(ctx.fs(), ctx.env()));
}

Json update_status_json(const UpdateStatus& status) {
    Json object = Json::object();
    object["current"] = status.current;
    object["latest"] = status.latest ? Json(*status.latest) : Json(nullptr);
    object["update_available"] = status.update_available;
    // Present even when no update is available.
    object["command"] = kUpgradeCommand;
    return object;
}

}  // namespace tolv
