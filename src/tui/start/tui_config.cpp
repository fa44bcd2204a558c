#include "tui/start/tui_config.h"

#include <nlohmann/json.hpp>

#include "core/config/cli_config.h"
#include "core/env.h"
#include "core/error.h"
#include "core/http/loopback.h"
#include "core/http/url_parts.h"
#include "core/json/json_read.h"
#include "core/output/unicode_text.h"
#include "core/space/space_names.h"
#include "core/space/resolve_space.h"

namespace tolv::tui {
namespace {

// The run's environment with USERPROFILE hidden: the interface looks for its file under
// TOLV_CLI_CONFIG_DIR and HOME only.
class WithoutUserProfile final : public Env {
public:
    explicit WithoutUserProfile(const Env& env) : m_env(env) {}
    std::optional<std::string> get(std::string_view name) const override {
        return hidden(name) ? std::nullopt : m_env.get(name);
    }
    bool is_set(std::string_view name) const override { return !hidden(name) && m_env.is_set(name); }
    std::optional<std::string> get_raw(std::string_view name) const override {
        return hidden(name) ? std::nullopt : m_env.get_raw(name);
    }
    bool descriptor_handed_over(int fd) const override { return m_env.descriptor_handed_over(fd); }

private:
    static bool hidden(std::string_view name) { return name == "USERPROFILE"; }
    const Env& m_env;
};

// What the arguments said; a later option replaces an earlier one.
struct ArgumentCandidates {
    std::optional<std::string> url;
    std::optional<std::string> key;
    std::optional<std::string> space_name;
    std::optional<std::string> space_id;
};

ArgumentCandidates scan_arguments(const std::vector<std::string>& args) {
    ArgumentCandidates found;
    struct Option {
        std::string_view name;
        std::optional<std::string> ArgumentCandidates::*target;
        bool trimmed;
    };
    const Option options[] = {
        {"--api-url", &ArgumentCandidates::url, true},
        {"--api-key", &ArgumentCandidates::key, true},
        {"--space", &ArgumentCandidates::space_name, false},
        {"--space-id", &ArgumentCandidates::space_id, false},
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        for (const Option& option : options) {
            std::optional<std::string> value;
            if (arg == option.name) {
                // The next word is the value whatever it looks like; as the last word the option clears.
                if (i + 1 < args.size()) {
                    value = args[++i];
                }
            } else if (arg.starts_with(option.name) && arg.size() > option.name.size() &&
                       arg[option.name.size()] == '=') {
                value = arg.substr(option.name.size() + 1);
            } else {
                continue;
            }
            found.*option.target = value && option.trimmed ? trimmed_nonempty(*value) : value;
            break;
        }
    }
    return found;
}

std::string without_trailing_slashes(std::string url) {
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url;
}

}  // namespace

Json read_cli_config_file(const Env& env) {
    return read_cli_config(WithoutUserProfile(env));
}

std::optional<std::string> trimmed_nonempty(std::string_view text) {
    const std::string_view trimmed = trim_white_space(text);
    return trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
}

std::optional<std::string> first_nonblank_field(const Json& value, std::initializer_list<std::string_view> keys) {
    for (auto key : keys) {
        if (auto text = json_member_text(value, key)) {
            if (auto trimmed = trimmed_nonempty(*text)) {
                return trimmed;
            }
        }
    }
    return std::nullopt;
}

std::string validate_exact_space_id(std::string text) {
    if (text.find('\0') != std::string::npos) {
        throw Error("exact Space IDs cannot contain NUL");
    }
    return text;
}

TuiConfig load_tui_config(const std::vector<std::string>& args, const Env& env,
                          const StdinKeyReader& read_key) {
    const ArgumentCandidates given = scan_arguments(args);
    Json file;
    try {
        file = read_cli_config_file(env);
    } catch (const Error&) {
        // A file another user could change is refused where the server or the key would come from it;
        // with both given it is not needed, and what else it holds (a default Space) goes unused.
        const auto from_env = env.get("TOLV_API_URL");
        const bool url_given = given.url || (from_env && !is_blank(*from_env));
        const auto key_from_env = env.get("TOLV_API_KEY");
        const bool key_given = given.key || (key_from_env && trimmed_nonempty(*key_from_env));
        if (!url_given || !key_given) {
            throw;
        }
    }
    TuiConfig config;

    std::optional<std::string> url = given.url;
    if (!url) {
        auto from_env = env.get("TOLV_API_URL");
        if (from_env && !is_blank(*from_env)) {
            url = std::move(from_env);
        }
    }
    if (!url) {
        url = first_nonblank_field(file, {"apiUrl", "api_url"});
    }
    config.base_url = without_trailing_slashes(url ? std::move(*url) : std::string(kTuiDefaultBaseUrl));

    if (given.space_name && given.space_id) {
        throw Error("--space and --space-id cannot be used together");
    }
    if (given.space_name) {
        config.space_name = normalize_space_selector(*given.space_name);
    } else if (given.space_id) {
        config.space_id = validate_exact_space_id(*given.space_id);
    } else if (auto space = env.get("TOLV_SPACE")) {
        config.space_id = validate_exact_space_id(std::move(*space));
    } else if (auto space_id = env.get("TOLV_SPACE_ID")) {
        config.space_id = validate_exact_space_id(std::move(*space_id));
    } else if (auto file_id = json_member_string(file, "space_id")) {
        config.space_id = validate_exact_space_id(std::move(*file_id));
    } else if (auto file_name = first_nonblank_field(file, {"space"})) {
        config.space_name = normalize_space_selector(*file_name);
    }

    config.api_key = given.key;
    if (config.api_key == "-" && read_key) {
        config.api_key = read_key();
    }
    if (!config.api_key) {
        if (auto from_env = env.get("TOLV_API_KEY")) {
            config.api_key = trimmed_nonempty(*from_env);
        }
    }
    if (!config.api_key) {
        config.api_key = first_nonblank_field(file, {"apiKey", "api_key"});
    }
    return config;
}

bool base_url_is_remote(std::string_view base_url) {
    // The same test that decides whether requests go past a proxy, so the label never calls local a
    // server that the HTTP layer treats as remote, nor the other way round.
    return !is_loopback_url(base_url);
}

std::string connection_label(std::string_view base_url) {
    // The label is on screen for the whole run: a password in the URL's user info never is.
    return http::mask_url_user_info(base_url) + (base_url_is_remote(base_url) ? " (remote)" : " (local)");
}

std::string resolve_space_name(const Json& reply, std::string_view selector) {
    return lookup_space_id_in_roster(reply, selector, "Matched Space roster entry had no string id");
}

}  // namespace tolv::tui
