#include "core/config/server_local_path.h"

#include <filesystem>
#include <optional>

#include "core/env.h"
#include "core/http/loopback.h"

namespace tolv {
namespace {

std::optional<std::string> home_text(const Env& env) {
    for (const char* variable : {"HOME", "USERPROFILE"}) {
        auto value = env.get(variable);
        if (value && !value->empty()) {
            return value;
        }
    }
    return std::nullopt;
}

std::filesystem::path base_folder(const Env& env) {
    if (env.is_set("TOLV_CLI_ORIGINAL_CWD")) {
        return std::filesystem::path(env.get("TOLV_CLI_ORIGINAL_CWD").value_or(""));
    }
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
        if (auto home = home_text(env)) {
            expanded = *home + expanded.substr(1);
        }
    }
    const std::filesystem::path candidate(expanded);
    if (candidate.is_absolute()) {
        return expanded;
    }
    return (base_folder(env) / candidate).string();
}

}  // namespace tolv
