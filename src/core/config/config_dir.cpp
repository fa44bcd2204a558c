/*
 * Picks the configuration folder in two steps, the override variable first and the home folder
 * second, then derives the path of config.json from it. A missing folder travels up as none, which
 * callers must check before using the path.
 */
#include "core/config/config_dir.h"

#include "core/env.h"

namespace tolv {

std::optional<std::filesystem::path> cli_config_dir(const Env& env) {
    if (auto dir = non_empty_raw(env, kCliConfigDirVariable)) {
        return std::filesystem::path(std::move(*dir));
    }
    return home_app_data_dir(env);
}

std::optional<std::filesystem::path> home_app_data_dir(const Env& env) {
    auto home = home_folder(env);
    if (!home) {
        return std::nullopt;
    }
    return std::filesystem::path(std::move(*home)) / ".vantorel-orvane";
}

std::optional<std::filesystem::path> cli_config_path(const Env& env) {
    auto dir = cli_config_dir(env);
    if (!dir) {
        return std::nullopt;
    }
    return *dir / "config.json";
}

}  // namespace tolv
