/*
 * Turns command options, environment variables and typed paths into the values that describe where
 * imported data came from. Text goes through one trimming helper that treats blank as absent, so
 * the metadata builders leave out a key rather than store an empty value. Paths are worked on as
 * text, with the file system asked only for the current folder. The Devin settings and the thread
 * lookup are stricter: incomplete input there throws an Error instead of being left out.
 */
#include "commands/provenance/agent_provenance.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "core/env.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/http/body_text.h"
#include "core/http/loopback.h"
#include "core/http/url_parts.h"
#include "core/json/json_read.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

std::optional<std::string> nonblank_trimmed(std::optional<std::string_view> text) {
    if (!text) {
        return std::nullopt;
    }
    const std::string_view trimmed = trim_white_space(*text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// "~" and "~/rest" expanded with HOME (only a forward slash after "~" counts).
std::filesystem::path expand_home(std::string_view project, const Env& env) {
    // Only the current user's home is expanded; a form such as "~name/x" is kept as an ordinary
    // path.
    if (project != "~" && !project.starts_with("~/")) {
        return std::filesystem::path(std::string(project));
    }
    const std::filesystem::path home(env.get("HOME").value_or(""));
    if (project == "~") {
        return home;
    }
    // Both characters of "~/" are removed. Keeping the slash would make the right side absolute,
    // and joining would then discard the home folder. With HOME=/home/a, "~/src" gives
    // /home/a/src.
    return home / std::string(project.substr(2));
}

// A trailing "/." goes with the whole run of separators before it; a bare drive keeps one "\".
std::string drop_trailing_dot(std::string text) {
    // Examples: "/a/b//." becomes "/a/b", "/." becomes "/", and "C:\." becomes "C:\". A lone "."
    // and a path ending in ".." are returned unchanged.
    if (text.size() <= 1 || text.back() != '.' || !is_separator(text[text.size() - 2])) {
        return text;
    }
    text.pop_back();
    while (!text.empty() && is_separator(text.back())) {
        text.pop_back();
    }
    if (text.empty()) {
        return "/";
    }
    if (text.back() == ':') {
        text.push_back('\\');
    }
    return text;
}

bool is_set_nonblank(const std::optional<std::string>& value) {
    return value && !is_blank(*value);
}

bool all_digits(std::string_view text) {
    // An empty text is not a number, which is what makes a URL without a port fail the plain http
    // check.
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// https anywhere; plain http only to this machine (a loopback host by parsing, no user info) and with
// an explicit port, as a local test server has. The scheme must be written in lower case.
bool is_allowed_devin_base_url(std::string_view url) {
    const auto authority = http::parse_url_authority(url);
    if (!authority || authority->host.empty()) {
        return false;
    }
    if (url.starts_with("https://")) {
        return true;
    }
    return url.starts_with("http://") && is_loopback_url(url) && all_digits(authority->port);
}

}  // namespace

std::optional<std::string> option_or_env_trimmed(std::optional<std::string_view> explicit_value,
                                                 std::string_view variable_name, const Env& env) {
    // A given option settles the matter even when it is blank: the result is then none, and the
    // environment variable is not consulted.
    if (explicit_value) {
        return nonblank_trimmed(explicit_value);
    }
    const auto from_env = env.get(variable_name);
    return from_env ? nonblank_trimmed(*from_env) : std::nullopt;
}

Json agent_provenance_metadata(std::optional<std::string_view> agent_id, std::optional<std::string_view> source_app,
                               std::optional<std::string_view> host_agent_id, const Env& env) {
    Json metadata = Json::object();
    if (auto agent = option_or_env_trimmed(agent_id, "TOLV_AGENT_ID", env)) {
        metadata["agent_id"] = std::move(*agent);
    }
    const auto app = nonblank_trimmed(source_app);
    if (app) {
        metadata["source_app"] = *app;
    }
    if (auto host = option_or_env_trimmed(host_agent_id, "TOLV_HOST_AGENT_ID", env)) {
        metadata["host_agent_id"] = std::move(*host);
    }
    // The origin is present in each result: the environment variable first, then the trimmed
    // source_app, then "cli".
    if (auto origin = option_or_env_trimmed(std::nullopt, "TOLV_IMPORT_ORIGIN", env)) {
        metadata["import_origin"] = std::move(*origin);
    } else {
        metadata["import_origin"] = app.value_or("cli");
    }
    return metadata;
}

// The two forms exclude each other: `historical_import` is set only when no distillation was
// requested, and is absent rather than false otherwise.
Json history_sync_metadata(bool distill_requested) {
    Json metadata = Json::object();
    metadata["sync_reason"] = "history_sync";
    if (distill_requested) {
        metadata["analysis"] = "bounded-incremental-distill-requested";
    } else {
        metadata["historical_import"] = true;
        metadata["analysis"] = "searchable-now-distill-on-demand";
    }
    return metadata;
}

// The path need not exist, and ".." parts and links are not resolved. In /w, "." becomes "/w/."
// and then "/w", while "a/../b" becomes "/w/a/../b".
std::string normalize_project_path(std::string_view project, const Env& env, const FileSystem& fs) {
    std::filesystem::path path = expand_home(project, env);
    if (!path.is_absolute()) {
        std::filesystem::path base;
        try {
            base = fs.current_dir();
        } catch (const FileError&) {
            // A working folder that is gone leaves the path as typed rather than failing the command.
        }
        path = base / path;
    }
    return drop_trailing_dot(http::decode_utf8_lossy(path.native()));
}

// Both kinds of slash count as separators on any platform. "/a/b/" gives "b", a name without
// separators gives itself, and "/" gives an empty string.
std::string path_last_component(std::string_view path) {
    while (!path.empty() && is_separator(path.back())) {
        path.remove_suffix(1);
    }
    const std::size_t last = path.find_last_of("/\\");
    return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

// Keeps the first of each id in the order given, compared after trimming and with case respected:
// " a", "b", "a " and "" give "a", "b".
std::vector<std::string> dedupe_trimmed_ids(const std::vector<std::string>& ids) {
    std::vector<std::string> cleaned;
    std::set<std::string, std::less<>> seen;
    for (const auto& id : ids) {
        const std::string_view trimmed = trim_white_space(id);
        if (trimmed.empty() || seen.count(trimmed) != 0) {
            continue;
        }
        seen.emplace(trimmed);
        cleaned.emplace_back(trimmed);
    }
    return cleaned;
}

// A missing thread, a missing space_id and a blank one all throw, so a caller never receives an
// empty id.
std::string thread_space_id_from_lookup(const Json& reply) {
    if (const Json* thread = json_member(reply, "thread")) {
        if (auto space_id = nonblank_trimmed(json_member_text(*thread, "space_id"))) {
            return *space_id;
        }
    }
    throw Error("thread lookup response is missing canonical space_id");
}

std::optional<DevinCloudConfig> devin_cloud_config_from_env(const Env& env) {
    const auto api_key = env.get("DEVIN_API_KEY");
    const auto org_id = env.get("DEVIN_ORG_ID");
    const bool has_key = is_set_nonblank(api_key);
    const bool has_org = is_set_nonblank(org_id);
    // Neither value set means no cloud configuration, which is not an error. Exactly one set is
    // refused, so a half-finished setup does not quietly count as local.
    if (!has_key && !has_org) {
        return std::nullopt;
    }
    if (has_key != has_org) {
        throw Error("Set DEVIN_API_KEY and DEVIN_ORG_ID together, or unset both for local Devin sync");
    }
    std::string base_url = env.get("DEVIN_API_BASE_URL").value_or(std::string(kDevinDefaultBaseUrl));
    // Trailing slashes go before the check, so the URL that is tested is the same one that is
    // returned.
    while (!base_url.empty() && base_url.back() == '/') {
        base_url.pop_back();
    }
    if (!is_allowed_devin_base_url(base_url)) {
        throw Error("DEVIN_API_BASE_URL must use HTTPS (loopback HTTP is allowed for tests)");
    }
    // Both values are known to be present and not blank at this point. They are handed over as
    // read, without trimming.
    return DevinCloudConfig{*api_key, *org_id, std::move(base_url)};
}

}  // namespace tolv
