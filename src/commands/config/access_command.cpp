// `config access`: whether the server listens on every interface (same-Wi-Fi access) and which
// devices may connect. The server stores the settings and applies them when it next starts.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/config/server_config.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_document.h"
#include "core/json/json_read.h"
#include "core/json/json_string_lists.h"
#include "core/json/text_lists.h"
#include "core/output/ascii_case.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

constexpr const char* kAccessPath = "/settings/cli-access";

// The reply is the document itself or carries it as an object under "settings".
Json unwrap_settings(const Json& reply) {
    const Json* settings = json_member(reply, "settings");
    if (settings != nullptr && settings->is_object()) {
        return *settings;
    }
    return reply;
}

Json settings_object(const Json& reply) {
    Json object = Json::object();
    object["settings"] = unwrap_settings(reply);
    return object;
}

// Only these words turn the flag on; any other text turns it off. None of them has a letter that a
// non-ASCII character lower-cases to, so ASCII lower-casing decides as full lower-casing would.
bool is_true_word(std::string_view text) {
    const std::string value = ascii_lower(text);
    return value == "1" || value == "true" || value == "yes" || value == "on";
}

// One address a line or several separated by commas.
Json allowlist_body(std::string value) {
    std::replace(value.begin(), value.end(), '\n', ',');
    Json list = Json::array();
    for (auto& address : split_comma_list(value)) {
        list.push_back(std::move(address));
    }
    Json body = Json::object();
    body["ipAllowlist"] = std::move(list);
    return body;
}

}  // namespace

void config_access_show(Context& context) {
    const JsonDocument reply = context.client().get_document(kAccessPath, {}, timeouts::kQuickSeconds);
    // The reply is the document itself or carries it as an object under "settings".
    JsonView document = reply.root();
    if (const auto member = document.find("settings"); member && member->is_object()) {
        document = *member;
    }
    if (context.json()) {
        context.write_json([&](JsonWriter& writer) {
            writer.begin_object();
            writer.key("settings");
            write_json_view(writer, document);
            writer.end();
        });
        return;
    }
    static constexpr std::string_view kShown[] = {"bindBackendAllInterfaces", "ipAllowlist"};
    const Json settings = document.picked(kShown);
    const bool bind = json_member_true(settings, "bindBackendAllInterfaces");
    const std::vector<std::string> allowlist = collect_json_strings(json_optional_array(settings, "ipAllowlist"));
    std::string allowed;
    for (const auto& address : allowlist) {
        allowed += allowed.empty() ? address : ", " + address;
    }
    TextOut& out = context.out();
    out << "\nCLI / Server Access Settings\n\n";
    out << "  Same-Wi-Fi access:            " << (bind ? "on (0.0.0.0)" : "off (127.0.0.1)") << '\n';
    out << "  IP allowlist:                 " << (allowlist.empty() ? "all devices allowed" : allowed) << '\n';
    out << "\nChanges apply the next time you run 'tolv serve' or restart/reinstall the service.\n\n";
}

void config_access_set(const cli::AccessSetArgs& args, Context& context) {
    const std::string key(trim_white_space(args.key));
    Json body;
    if (key == "ipAllowlist") {
        body = allowlist_body(args.value);
    } else if (key == "bindBackendAllInterfaces") {
        body = Json::object();
        body[key] = is_true_word(args.value);
    } else {
        throw Error("unknown access setting '" + args.key + "'; use bindBackendAllInterfaces or ipAllowlist");
    }
    const Json reply = context.client().post_json(kAccessPath, body, timeouts::kQuickSeconds);
    context.emit([&] { return settings_object(reply); },
                 [&](TextOut& out) {
                     out << "Set " << key << '\n';
                     out << "Restart the server or restart/reinstall the service to apply the new bind/allowlist "
                            "settings.\n";
                 });
}

void config_access_clear_allowlist(Context& context) {
    const Json reply = context.client().post_json(kAccessPath, allowlist_body(""), timeouts::kQuickSeconds);
    context.emit([&] { return settings_object(reply); },
                 [&](TextOut& out) {
                     out << "IP allowlist cleared: all devices allowed\n";
                     out << "Restart the server or restart/reinstall the service to apply the new allowlist.\n";
                 });
}

}  // namespace tolv
