/*
 * Rewrites a path for a server on a loopback address, expanding a leading "~" and joining a
 * relative path to the base folder; for other servers the path is returned untouched.
 */
#include "core/config/server_local_path.h"

#include <filesystem>
#include <optional>

#include "core/env.h"
#include "core/http/body_text.h"
#include "core/http/loopback.h"

namespace tolv {
namespace {

// The variables are folder names, bytes that need not be UTF-8; the path goes to the server as text.
std::optional<std::string> home_text(const Env& env) {
    for (const char* variable : {"HOME", "USERPROFILE"}) {
        if (auto value = non_empty_raw(env, variable)) {
            return http::decode_utf8_lossy(*value);
        }
    }
    return std::nullopt;
}

std::filesystem::path base_folder(const Env& env) {
    if (auto original = env.get_raw("TOLV_CLI_ORIGINAL_CWD")) {
        return std::filesystem::path(std::move(*original));
    }
    // The `error_code` form does not throw when the current folder cannot be determined, such as
    // one that was removed; "." then stands in and the result stays relative.
    std::error_code error;
    auto current = std::filesystem::current_path(error);
    return error ? std::filesystem::path(".") : current;
}

}  // namespace

std::string resolve_server_local_path(std::string_view path, std::string_view base_url, const Env& env) {
    if (!is_loopback_url(base_url)) {
        return std::string(path);
    }
    std::string expanded(path);
    if (!expanded.empty() && expanded.front() == '~') {
        // Without a home folder the "~" stays, and the path is joined to the base folder like any
        // relative one.
        if (auto home = home_text(env)) {
            expanded = *home + expanded.substr(1);
        }
    }
    const std::filesystem::path candidate(expanded);
    if (candidate.is_absolute()) {
        return expanded;
    }
    return http::decode_utf8_lossy((base_folder(env) / candidate).string());
}

}  // namespace tolv
