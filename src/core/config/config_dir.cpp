#include "core/config/config_dir.h"

#include "core/env.h"

namespace tolv {
namespace {

using Source = std::pair<const char*, const char*>;  // variable, folder joined to its value (or none)

// The folder of the first variable that gives one.
template <std::size_t N>
std::optional<std::filesystem::path> first_folder(const Env& env, const Source (&sources)[N]) {
    for (const auto& [variable, folder_name] : sources) {
        auto value = non_empty_raw(env, variable);
        if (!value) {
            continue;
        }
        std::filesystem::path dir(std::move(*value));
        return folder_name != nullptr ? dir / folder_name : dir;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> cli_config_dir(const Env& env) {
    const Source sources[] = {
        {"TOLV_CLI_CONFIG_DIR", nullptr}, {"HOME", ".vantorel-orvane"}, {"USERPROFILE", ".vantorel-orvane"}};
    return first_folder(env, sources);
}

std::optional<std::filesystem::path> home_app_data_dir(const Env& env) {
    const Source sources[] = {{"HOME", ".vantorel-orvane"}, {"USERPROFILE", ".vantorel-orvane"}};
    return first_folder(env, sources);
}

std::optional<std::filesystem::path> cli_config_path(const Env& env) {
    auto dir = cli_config_dir(env);
    if (!dir) {
        return std::nullopt;
    }
    return *dir / "config.json";
}

}  // namespace tolv
