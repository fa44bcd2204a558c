#include "core/config/connection_settings.h"

#include <nlohmann/json.hpp>

#include "core/config/cli_config.h"
#include "core/output/unicode_text.h"
#include "core/env.h"

namespace tolv {
namespace {

// The string under `key` of an object, or none (wrong type counts as missing).
std::optional<std::string> config_string(const Json& config, const char* key) {
    if (!config.is_object()) {
        return std::nullopt;
    }
    auto it = config.find(key);
    if (it == config.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

// The trimmed value when it is not blank.
std::optional<std::string> nonblank(const std::optional<std::string>& value) {
    if (!value) {
        return std::nullopt;
    }
    std::string_view trimmed = trim_white_space(*value);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

std::string without_trailing_slashes(std::string url) {
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url;
}

}  // namespace

std::string_view api_url_source_label(ApiUrlSource source) {
    switch (source) {
        case ApiUrlSource::Flag:
            return "flag";
        case ApiUrlSource::Environment:
            return "env";
        case ApiUrlSource::ConfigFile:
            return "config";
        case ApiUrlSource::Default:
            break;
    }
    return "default";
}

ResolvedApiUrl resolve_api_url(const std::optional<std::string>& api_url_flag, const Env& env) {
    if (auto flag = nonblank(api_url_flag)) {
        return {without_trailing_slashes(*flag), ApiUrlSource::Flag};
    }
    if (auto from_env = nonblank(env.get("TOLV_API_URL"))) {
        return {without_trailing_slashes(*from_env), ApiUrlSource::Environment};
    }
    const Json config = read_cli_config(env);
    for (const char* key : {"apiUrl", "api_url"}) {
        if (auto from_config = nonblank(config_string(config, key))) {
            return {without_trailing_slashes(*from_config), ApiUrlSource::ConfigFile};
        }
    }
    return {std::string(kDefaultApiUrl), ApiUrlSource::Default};
}

std::string resolve_api_key(const Env& env) {
    if (auto from_env = env.get("TOLV_API_KEY")) {
        return std::string(trim_white_space(*from_env));
    }
    const Json config = read_cli_config(env);
    for (const char* key : {"apiKey", "api_key"}) {
        if (auto from_config = nonblank(config_string(config, key))) {
            return *from_config;
        }
    }
    return "";
}

ConfigSpaceKeys resolve_space_from_config(const Json& config) {
    return {nonblank(config_string(config, "space")), config_string(config, "space_id")};
}

std::optional<std::string> default_space_id(const Env& env) {
    for (const char* variable : {"TOLV_SPACE", "TOLV_SPACE_ID"}) {
        if (auto value = env.get(variable)) {
            return value;
        }
    }
    return resolve_space_from_config(read_cli_config(env)).space_id;
}

}  // namespace tolv
