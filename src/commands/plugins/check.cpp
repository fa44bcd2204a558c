// `plugins check`: the registry (or its cached copy) against what is installed, as a report.
#include <nlohmann/json.hpp>

#include "commands/plugins/plugins.h"
#include "core/config/config_dir.h"
#include "core/context.h"
#include "core/error.h"
#include "core/file_owners.h"
#include "core/file_system.h"
#include "core/http/body_text.h"
#include "core/http/http_transport.h"
#include "core/http/timeouts.h"
#include "core/json/bounded_json.h"
#include "core/json/text_lists.h"
#include "core/output/unicode_text.h"
#include "core/version.h"
#include "core/web_addresses.h"

namespace tolv {
namespace {

// 16 × 1,048,576 = 16,777,216 bytes. It is passed to read_all when the cache is read; the write
// does not apply it.
constexpr std::size_t kRegistryCacheCap = std::size_t{16} * 1024 * 1024;
constexpr std::size_t kNameColumn = 14;

// None when there is no home data folder. Writing the cache is then skipped and reading it gives
// null, so the command still works from a fetched registry alone.
std::optional<std::string> registry_cache_path(const Env& env) {
    const auto dir = home_app_data_dir(env);
    if (!dir) {
        return std::nullopt;
    }
    return (*dir / "plugin_registry_cache.json").string();
}

// The registry document's text as the registry sent it, when it came and is JSON.
std::optional<std::string> fetch_registry(Context& ctx, Json& document) {
    // Every failure here ends as none, which sends registry_integrations to the cache: an
    // exception from the transport, a status outside 200 to 299, a body error, or text that does
    // not parse. `document` is assigned only after a successful parse, so on failure the caller's
    // value is untouched.
    try {
        http::HttpRequest request;
        request.method = "GET";
        request.url = std::string(plugin_registry_url());
        request.headers.emplace_back("User-Agent", "tolv-cli/" + std::string(program_version()));
        request.timeout_seconds = timeouts::kAsideSeconds;
        const http::HttpReply reply = ctx.web_transport()->send(request);
        if (reply.status < 200 || reply.status > 299 || reply.body_error) {
            return std::nullopt;
        }
        // The text that gets parsed is the text that gets returned, so the cache file holds
        // exactly what parsed here.
        std::string text = http::body_text(reply.body, reply.header("Content-Type"));
        auto parsed = try_parse_outside_json(text);
        if (!parsed) {
            return std::nullopt;
        }
        document = std::move(*parsed);
        return text;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Storing the copy is best effort. A failure is swallowed, and the caller goes on with the
// document it has just fetched.
void write_registry_cache(Context& ctx, const std::string& text) {
    const auto path = registry_cache_path(ctx.env());
    if (!path) {
        return;
    }
    try {
        // Never a file of root's in a user's folder, nor one written where another user's link leads.
        refuse_folder_others_steer(ctx.fs(), home_app_data_dir(ctx.env())->string());
        ctx.fs().make_dirs(home_app_data_dir(ctx.env())->string(), 0700);
        ctx.fs().write_atomic(*path, text);
    } catch (const std::exception&) {
        // Only the offline fallback suffers.
    }
}

// A missing folder, an unreadable file and invalid JSON all give null, which integrations_of turns
// into an empty list.
Json read_registry_cache(Context& ctx) {
    const auto path = registry_cache_path(ctx.env());
    if (!path) {
        return nullptr;
    }
    try {
        return try_parse_outside_json(ctx.fs().read_all(*path, kRegistryCacheCap)).value_or(nullptr);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// A document of the wrong shape counts as an empty list, and plugins_check reports an empty list
// as an unavailable registry.
Json integrations_of(const Json& document) {
    if (document.is_object()) {
        const auto it = document.find("integrations");
        if (it != document.end() && it->is_array()) {
            return *it;
        }
    }
    return Json::array();
}

// The registry's list of integrations: fetched (and then cached), else the cached copy.
Json registry_integrations(Context& ctx) {
    Json document;
    if (const auto text = fetch_registry(ctx, document)) {
        write_registry_cache(ctx, *text);
        return integrations_of(document);
    }
    return integrations_of(read_registry_cache(ctx));
}

struct PluginResult {
    std::string id;
    std::string name;
    bool installed = false;
    std::optional<std::string> installed_version;
    std::optional<std::string> available_version;
    bool update_available = false;
};

// Rows follow the registry's order, not that of the host table. An entry is dropped when it is not
// an object, has no non-empty text id, or names a host outside `known`. Two entries with the same
// id give two rows.
std::vector<PluginResult> plugin_results(const Json& integrations, const std::vector<IntegrationLocation>& known,
                                        const InstalledVersions& installed) {
    std::vector<PluginResult> results;
    for (const auto& entry : integrations) {
        if (!entry.is_object()) {
            continue;
        }
        const auto id = entry.find("id");
        if (id == entry.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) {
            continue;
        }
        const std::string& id_text = id->get_ref<const std::string&>();
        if (std::none_of(known.begin(), known.end(),
                         [&](const IntegrationLocation& location) { return location.id == id_text; })) {
            continue;
        }
        PluginResult result;
        result.id = id_text;
        const auto name = entry.find("name");
        result.name = name != entry.end() && name->is_string() ? name->get<std::string>() : id_text;
        const auto found = installed.find(id_text);
        result.installed = found != installed.end();
        // Being installed and having a known version are separate: a host can be found while its
        // version stays none.
        if (result.installed) {
            result.installed_version = found->second.version;
        }
        const auto version = entry.find("version");
        if (version != entry.end() && version->is_string()) {
            result.available_version = version->get<std::string>();
        }
        // Both versions must be known. With either one missing the row never offers an update,
        // though it may still show as installed.
        result.update_available = result.installed_version && result.available_version &&
                                  version_less_than(*result.installed_version, *result.available_version);
        results.push_back(std::move(result));
    }
    return results;
}

// An unknown version is written as an explicit null, so the key is present in each JSON row.
Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

Json results_json(const std::vector<PluginResult>& results, std::size_t updates) {
    Json plugins = Json::array();
    for (const auto& result : results) {
        Json object = Json::object();
        object["id"] = result.id;
        object["name"] = result.name;
        object["installed"] = result.installed;
        object["installed_version"] = optional_text(result.installed_version);
        object["available_version"] = optional_text(result.available_version);
        object["update_available"] = result.update_available;
        plugins.push_back(std::move(object));
    }
    Json object = Json::object();
    object["plugins"] = std::move(plugins);
    object["updates_available"] = updates;
    return object;
}

// Pads by char_count rather than by bytes, so names with multi-byte characters still line up. A
// 6-character name gets 14 - 6 = 8 spaces; one of 14 or more is left whole, not cut.
std::string padded_name(const std::string& name) {
    const std::size_t count = char_count(name);
    return count >= kNameColumn ? name : name + std::string(kNameColumn - count, ' ');
}

void print_results(TextOut& out, const std::vector<PluginResult>& results, std::size_t updates) {
    out << "\nplugins\n";
    for (const auto& result : results) {
        const std::string name = padded_name(result.name);
        // Tested first because an updatable plugin would also match the installed branches below.
        // Both versions can be dereferenced here: plugin_results sets the flag only when both are
        // present.
        if (result.update_available) {
            out << "  ↑ " << name << "  " << *result.installed_version << " → " << *result.available_version
                << "  update available\n";
        } else if (!result.installed) {
            out << "  · " << name << "  not detected\n";
        } else if (result.installed_version && !result.installed_version->empty()) {
            out << "  ✓ " << name << "  " << *result.installed_version << '\n';
        } else {
            out << "  ✓ " << name << "  installed\n";
        }
    }
    if (updates > 0) {
        out << "\n  " << updates << " update" << (updates == 1 ? "" : "s") << " available\n";
    }
    out << '\n';
}

}  // namespace

bool version_less_than(std::string_view older, std::string_view newer) {
    while (older.starts_with('v')) {
        older.remove_prefix(1);
    }
    while (newer.starts_with('v')) {
        newer.remove_prefix(1);
    }
    const auto a = parse_version_parts(older);
    const auto b = parse_version_parts(newer);
    // Numbers are compared, not text: "v1.9.0" against "1.10.0" compares 9 with 10 in the second
    // place, so the first is older, where a text comparison would say the opposite. "1.2" is older
    // than "1.2.0" because it runs out first. Equal lists give false, so the same version is never
    // an update.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

void plugins_check(Context& ctx) {
    const Json integrations = registry_integrations(ctx);
    // The report is emitted before the throw, so both output forms say why the run ended with exit
    // code 1. A list that has entries but none for a known host does not come here: it gives a
    // report without rows and a normal return.
    if (integrations.empty()) {
        ctx.emit(
            [] {
                Json object = Json::object();
                object["error"] = "registry_unavailable";
                object["plugins"] = Json::array();
                return object;
            },
            [](TextOut& out) { out << "\nRegistry unavailable (offline?)\n\n"; });
        // Nothing could be compared: a script must not take this for "all up to date".
        throw Exit{1};
    }
    const auto results = plugin_results(integrations, plugin_manifest_locations(ctx.env()),
                                        installed_plugin_versions(ctx.env(), ctx.fs()));
    const auto updates = static_cast<std::size_t>(
        std::count_if(results.begin(), results.end(), [](const PluginResult& result) { return result.update_available; }));
    // Both renderers get the same results and the same count, so the JSON and the text cannot
    // disagree on the number of updates.
    ctx.emit([&] { return results_json(results, updates); },
             [&](TextOut& out) { print_results(out, results, updates); });
}

}  // namespace tolv
