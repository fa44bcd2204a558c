#include "core/config/config_dir.h"

#include "core/env.h"

namespace tolv {
namespace {

enum class Lookup { Unset, Found, Unusable };

// Empty counts as unset. A value that is not UTF-8 is set and not empty, but its bytes are not available
// through `Env`: it is unusable, and the search stops rather than silently choosing another folder.
Lookup look_up(const Env& env, std::string_view name, std::string& value) {
    if (!env.is_set(name)) {
        return Lookup::Unset;
    }
    auto text = env.get(name);
    if (!text) {
        return Lookup::Unusable;
    }
    value = std::move(*text);
    return value.empty() ? Lookup::Unset : Lookup::Found;
}

using Source = std::pair<const char*, const char*>;  // variable, folder joined to its value (or none)

// The folder of the first variable that gives one.
template <std::size_t N>
std::optional<std::filesystem::path> first_folder(const Env& env, const Source (&sources)[N]) {
    for (const auto& [variable, folder_name] : sources) {
        std::string value;
        switch (look_up(env, variable, value)) {
            case Lookup::Unset:
                continue;
            case Lookup::Unusable:
                return std::nullopt;
            case Lookup::Found:
                break;
        }
        std::filesystem::path dir(value);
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
