#include "core/config/config_dir.h"

#include "core/env.h"

namespace tolv {
namespace {

std::optional<std::string> non_empty(const Env& env, std::string_view name) {
    auto value = env.get(name);
    if (!value || value->empty()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<std::filesystem::path> cli_config_dir(const Env& env) {
    if (auto dir = non_empty(env, "TOLV_CLI_CONFIG_DIR")) {
        return std::filesystem::path(*dir);
    }
    for (const char* home_variable : {"HOME", "USERPROFILE"}) {
        if (auto home = non_empty(env, home_variable)) {
            return std::filesystem::path(*home) / ".vantorel-orvane";
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> cli_config_path(const Env& env) {
    auto dir = cli_config_dir(env);
    if (!dir) {
        return std::nullopt;
    }
    return *dir / "config.json";
}

}  // namespace tolv
