/*
 * Resolves the server URL, key and Space by trying sources in order and stopping at the first that
 * qualifies. config.json comes after the flag and the variables, and is loaded through
 * `RunSettings::config()` only when a lookup gets that far. The free functions taking an `Env`
 * build a short-lived `RunSettings`, so they read the file afresh and have nowhere to send its
 * warnings.
 */
#include "core/config/connection_settings.h"

#include <nlohmann/json.hpp>

#include "core/config/cli_config.h"
#include "core/output/unicode_text.h"
#include "core/env.h"
#include "core/error.h"

namespace tolv {
namespace {

// The string under `key` of an object, or none (wrong type counts as missing).
std::optional<std::string> config_string(const Json& config, const char* key) {
    // The document is JSON null when no file could be used, and may be an array or a plain value,
    // since the loader returns any valid JSON.
    if (!config.is_object()) {
        return std::nullopt;
    }
    auto it = config.find(key);
    if (it == config.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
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
        // Leaves the switch so that the function ends in a return whatever value it is given.
        case ApiUrlSource::Default:
            break;
    }
    return "default";
}

RunSettings::RunSettings(const Env& env, std::optional<std::string> api_url_flag)
    : m_env(&env), m_api_url_flag(std::move(api_url_flag)) {}

bool RunSettings::connection_given() const {
    // The two tests differ because the lookups do: a blank URL falls through to config.json in
    // `resolve_api_url`, while a key variable that is set ends the search in `api_key` even when
    // blank.
    return (trimmed_nonblank(m_api_url_flag) || trimmed_nonblank(m_env->get("TOLV_API_URL"))) &&
           m_env->get("TOLV_API_KEY");
}

const Json& RunSettings::config() const {
    if (!m_config) {
        CliConfigFile file;
        Json document;
        try {
            document = load_cli_config(*m_env, file);
        } catch (const Error& refusal) {
            // A file another user could change is refused where the run would take the server or the key
            // from it; with both given, what else it holds (a default Space) is left unused, and said so.
            if (!connection_given()) {
                // Leaves `m_config` unset, so the next call that needs the file loads it again and
                // can be refused again.
                throw;
            }
            if (m_warn) {
                m_warn(refusal.chain());
            }
        }
        if (file.unreadable) {
            m_config_unreadable = file.unreadable;
            if (m_warn) {
                m_warn("could not read " + file.path->string() + ": " + *file.unreadable +
                       "; going on without its settings");
            }
        }
        // A null document is stored too: the pointer being set, not its content, marks the file as
        // read. Copies of these settings made after this point share the document.
        m_config = std::make_shared<const Json>(std::move(document));
    }
    return *m_config;
}

const std::optional<std::string>& RunSettings::config_unreadable() const {
    // Called for its side effect: the first reading is what fills `m_config_unreadable`.
    config();
    return m_config_unreadable;
}

ResolvedApiUrl RunSettings::api_url() const {
    return resolve_api_url(m_api_url_flag, *this);
}

std::string RunSettings::api_key() const {
    if (auto from_env = m_env->get("TOLV_API_KEY")) {
        return std::string(trim_white_space(*from_env));
    }
    for (const char* key : {"apiKey", "api_key"}) {
        if (auto from_config = trimmed_nonblank(config_string(config(), key))) {
            return *from_config;
        }
    }
    return "";
}

std::optional<std::string> RunSettings::default_space_id() const {
    for (const char* variable : {"TOLV_SPACE", "TOLV_SPACE_ID"}) {
        // A variable that is found returns before `config_space()`, so config.json is not read and
        // cannot refuse the run here.
        if (auto value = m_env->get(variable)) {
            return value;
        }
    }
    return config_space().space_id;
}

ConfigSpaceKeys RunSettings::config_space() const {
    return resolve_space_from_config(config());
}

ResolvedApiUrl resolve_api_url(const std::optional<std::string>& api_url_flag, const RunSettings& settings) {
    if (auto flag = trimmed_nonblank(api_url_flag)) {
        return {without_trailing_slashes(*flag), ApiUrlSource::Flag};
    }
    if (auto from_env = trimmed_nonblank(settings.env().get("TOLV_API_URL"))) {
        return {without_trailing_slashes(*from_env), ApiUrlSource::Environment};
    }
    // The first step that touches config.json. A blank or non-string `apiUrl` does not end the
    // search; `api_url` is tried next.
    for (const char* key : {"apiUrl", "api_url"}) {
        if (auto from_config = trimmed_nonblank(config_string(settings.config(), key))) {
            return {without_trailing_slashes(*from_config), ApiUrlSource::ConfigFile};
        }
    }
    return {std::string(kDefaultApiUrl), ApiUrlSource::Default};
}

ResolvedApiUrl resolve_api_url(const std::optional<std::string>& api_url_flag, const Env& env) {
    return resolve_api_url(api_url_flag, RunSettings(env));
}

std::string resolve_api_key(const Env& env) {
    return RunSettings(env).api_key();
}

ConfigSpaceKeys resolve_space_from_config(const Json& config) {
    // The name is trimmed and dropped when blank, but the ID is kept byte for byte: " a " gives
    // the name "a" and the ID " a ".
    return {trimmed_nonblank(config_string(config, "space")), config_string(config, "space_id")};
}

std::optional<std::string> default_space_id(const Env& env) {
    return RunSettings(env).default_space_id();
}

}  // namespace tolv
