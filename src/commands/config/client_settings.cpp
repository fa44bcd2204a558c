// Where this machine finds the server and which key it sends: `config show`, `config get-url`,
// `config set` and `config client show|set|clear`. They read the environment and config.json and
// write config.json; the key itself is never shown.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command_kit/secret_input.h"
#include "commands/config/config.h"
#include "core/config/cli_config.h"
#include "core/config/config_dir.h"
#include "core/config/connection_settings.h"
#include "core/context.h"
#include "core/context_messages.h"
#include "core/error.h"
#include "core/http/url_parts.h"
#include "core/output/unicode_text.h"
#include "core/space/space_names.h"

namespace tolv {
namespace {

constexpr std::string_view kApiUrlKey = "apiUrl";
constexpr std::string_view kApiKeyKey = "apiKey";
constexpr std::string_view kMaskedKey = "********";

// A URL in a report: a password written into it is masked like any key.
std::string shown_url(std::string_view url) {
    return http::mask_url_user_info(url);
}

std::string shown_path(const std::filesystem::path& path) {
    return context::display_path(path.string());
}

// Which setting a typed name means: blanks around it dropped, lower-cased, "_" read as "-".
enum class ClientSetting { Url, Key, All, Unknown };

ClientSetting client_setting(std::string_view typed) {
    std::string name = unicode_to_lower(trim_white_space(typed));
    for (char& c : name) {
        if (c == '_') {
            c = '-';
        }
    }
    if (name == "url" || name == "api-url" || name == "apiurl") {
        return ClientSetting::Url;
    }
    if (name == "key" || name == "api-key" || name == "apikey") {
        return ClientSetting::Key;
    }
    return name == "all" ? ClientSetting::All : ClientSetting::Unknown;
}

// The stored form of a URL: trimmed and without trailing "/". The scheme is compared as written, so
// "HTTPS://" is refused like any other scheme.
std::string checked_url(const std::string& typed) {
    std::string_view url = trim_white_space(typed);
    while (!url.empty() && url.back() == '/') {
        url.remove_suffix(1);
    }
    if (url.empty()) {
        throw Error("client URL cannot be empty");
    }
    if (!url.starts_with("http://") && !url.starts_with("https://")) {
        throw Error("'" + shown_url(typed) + "' is not a valid http(s) URL");
    }
    return std::string(url);
}

std::string checked_key(const std::string& typed) {
    const std::string_view key = trim_white_space(typed);
    if (key.empty()) {
        throw Error("API key cannot be empty");
    }
    return std::string(key);
}

}  // namespace

void config_show(Context& context) {
    const ResolvedApiUrl api_url = context.settings().api_url();
    // TOLV_API_KEY set but empty hides a key in config.json: the run would send none.
    const bool key_configured = !context.settings().api_key().empty();
    const auto path = cli_config_path(context.env());
    const std::string config_file = path ? shown_path(*path) : std::string();
    // A file that is there but cannot be read gives no settings: said beside its name.
    const std::optional<std::string>& unreadable = context.settings().config_unreadable();
    const std::string url = shown_url(api_url.url);
    const std::string_view source = api_url_source_label(api_url.source);
    context.emit(
        [&] {
            Json effective = Json::object();
            effective["apiUrl"] = url;
            effective["apiUrlSource"] = source;
            effective["apiKeyConfigured"] = key_configured;
            Json object = Json::object();
            object["configFile"] = config_file;
            if (unreadable) {
                object["configFileError"] = "could not be read: " + *unreadable;
            }
            object["effective"] = std::move(effective);
            return object;
        },
        [&](TextOut& out) {
            out << "\nClient Connection Settings\n\n";
            out << "  Config file:     " << config_file;
            if (unreadable) {
                out << " (could not be read: " << *unreadable << ')';
            }
            out << '\n';
            out << "  Effective URL:   " << url << '\n';
            out << "  URL source:      " << source << '\n';
            out << "  API key:         " << (key_configured ? "set" : "not set") << "\n\n";
        });
}

// The URL itself is what a script asks for here, so it is printed as resolved.
void config_get_url(Context& context) {
    const ResolvedApiUrl api_url = context.settings().api_url();
    context.emit([&] { return Json{{"apiUrl", api_url.url}}; },
                 [&](TextOut& out) { out << api_url.url << '\n'; });
}

void config_set(const cli::ConfigSetArgs& args, Context& context) {
    // Both values are checked before anything is written: a bad URL leaves a good key unwritten.
    std::vector<std::pair<std::string, std::string>> pairs;
    if (args.url) {
        pairs.emplace_back(kApiUrlKey, checked_url(*args.url));
    }
    // A key given as "-" comes on standard input, where no other user of the machine sees it.
    if (const auto key = secret_value(args.api_key, context.streams(), "the API key")) {
        pairs.emplace_back(kApiKeyKey, checked_key(*key));
    }
    if (pairs.empty()) {
        throw Error("nothing to update; pass --url and/or --api-key");
    }
    const std::string path =
        shown_path(update_cli_config(context.env(), pairs, context.process_running(), context.warnings()));
    auto shown_value = [](const std::pair<std::string, std::string>& pair) {
        return pair.first == kApiKeyKey ? std::string(kMaskedKey) : shown_url(pair.second);
    };
    context.emit(
        [&] {
            Json object = Json::object();
            for (const auto& pair : pairs) {
                object[pair.first] = shown_value(pair);
            }
            object["configFile"] = path;
            return object;
        },
        [&](TextOut& out) {
            out << "Updated client config: " << path << '\n';
            for (const auto& pair : pairs) {
                out << "  " << pair.first << ": " << shown_value(pair) << '\n';
            }
        });
}

void config_client_set(const cli::ClientSetArgs& args, Context& context) {
    cli::ConfigSetArgs pending{args.url, args.api_key};
    if (args.key) {
        const std::string& key = *args.key;
        // Asked before the name is matched: a misspelt name without a value gets the usage hint.
        if (!args.value) {
            throw Error("provide a value for '" + key + "' (e.g. tolv config client set url https://...)");
        }
        switch (client_setting(key)) {
            case ClientSetting::Url:
                pending.url = args.value;
                break;
            case ClientSetting::Key:
                pending.api_key = args.value;
                break;
            default:
                throw Error("unknown client setting '" + key + "'; use url or api-key");
        }
    }
    config_set(pending, context);
}

void config_client_clear(const cli::ClientClearArgs& args, Context& context) {
    std::vector<std::string> keys;
    switch (client_setting(args.key)) {
        case ClientSetting::Url:
            keys = {std::string(kApiUrlKey)};
            break;
        case ClientSetting::Key:
            keys = {std::string(kApiKeyKey)};
            break;
        case ClientSetting::All:
            keys = {std::string(kApiUrlKey), std::string(kApiKeyKey)};
            break;
        case ClientSetting::Unknown:
            throw Error("unknown client setting '" + args.key + "'; use url, api-key, or all");
    }
    // The keys are named whether or not the file held them: a missing file is left missing.
    const std::string path =
        shown_path(remove_cli_config_keys(context.env(), keys, context.process_running(), context.warnings()));
    context.emit([&] { return Json{{"configFile", path}, {"cleared", keys}}; },
                 [&](TextOut& out) {
                     out << "Cleared client config: " << path << '\n';
                     for (const auto& key : keys) {
                         out << "  " << key << '\n';
                     }
                 });
}

}  // namespace tolv
