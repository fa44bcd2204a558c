/*
 * Looks under a home folder for the files of five AI coding tools and reports, for each, whether
 * it is installed, whether the integration is registered in it, and which other memory
 * integrations it lists. Each detector fills an AiToolStatus from folders and configuration files;
 * detect_ai_tools gathers the five. ai_tool_action and ai_tool_doctor_check then work from a
 * finished status alone and read no files. Configuration that cannot be read or parsed counts as
 * absent, so one broken file does not stop detection. Server addresses are compared as scheme,
 * host and port, not as text.
 */
#include "ai_tools/ai_tools.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "ai_tools/integration_names.h"
#include "core/file_system.h"
#include "core/http/url_parts.h"
#include "core/json/bounded_json.h"
#include "core/json/json_string_lists.h"
#include "core/json/json_filters.h"
#include "core/json/text_lists.h"
#include "core/output/ascii_case.h"
#include "core/output/unicode_text.h"
#include "core/process/child_process.h"

namespace tolv {
namespace {

// The accessors below index the table with the numeric value of the kind, so a kind added to the
// enum needs its row at the same position.
struct ToolTexts {
    std::string_view id;
    std::string_view name;
    std::string_view host;  // empty: none
};

// In `AiToolKind` order.
constexpr ToolTexts kToolTexts[] = {
    {"claude-code", "Claude Code", "claude-code"}, {"codex-cli", "Codex", "codex"}, {"cursor", "Cursor", "cursor"},
    {"gemini-cli", "Gemini CLI", "gemini-cli"},    {"opencode", "OpenCode", ""},
};

// Other applications' files are read whole; one larger than this is taken as absent.
constexpr std::size_t kToolFileCap = std::size_t{64} << 20;

// Written in lower case because they are searched for as parts of a lowercased name:
// "My-Mem0-Server" matches through "mem0".
constexpr std::string_view kOtherMemoryTools[] = {"mem0",   "openmemory", "supermemory", "basic-memory", "basicmemory",
                                                  "memmy",  "memtensor",  "letta",       "memgpt",       "zep",
                                                  "graphiti", "cognee",   "memobase",    "membank"};

// The whole file as UTF-8 text; none when it is missing, unreadable, too large or not valid UTF-8.
std::optional<std::string> read_text(const FileSystem& fs, const std::string& path) {
    // A failed read arrives as an Error exception and becomes an empty result here; exceptions of
    // other types still reach the caller.
    try {
        std::string text = fs.read_all(path, kToolFileCap);
        if (!is_valid_utf8(text)) {
            return std::nullopt;
        }
        return text;
    } catch (const Error&) {
        return std::nullopt;
    }
}

// None covers both an unreadable file and text that does not parse, so callers cannot tell the two
// apart.
std::optional<Json> read_json(const FileSystem& fs, const std::string& path) {
    const auto text = read_text(fs, path);
    return text ? try_parse_outside_json(*text) : std::nullopt;
}

bool is_folder(const FileSystem& fs, const std::string& path) {
    return fs.info_following(path).type == FileType::Directory;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Null when the value is no object, the key is missing or the member is not itself an object, so
// callers need no type checks of their own. The pointer refers into the given value and is valid
// only as long as that document is alive and unchanged.
const Json* object_member(const Json& value, const char* key) {
    if (!value.is_object()) {
        return nullptr;
    }
    const auto found = value.find(key);
    return found != value.end() && found->is_object() ? &*found : nullptr;
}

// The keys of "mcpServers" and of every project's "mcpServers" of one Claude Code settings file.
void add_mcp_server_names(const Json& document, std::vector<std::string>& names) {
    if (!document.is_object()) {
        return;
    }
    const auto top = collect_chained_object_keys(object_member(document, "mcpServers"), {}, nullptr);
    names.insert(names.end(), top.begin(), top.end());
    if (const Json* projects = object_member(document, "projects")) {
        // A project entry that is not an object yields a null member instead of an exception. The
        // same server may be named by several projects; find_other_memory_integrations drops the
        // repeats later.
        for (const auto& [path, project] : projects->items()) {
            const auto keys = collect_chained_object_keys(object_member(project, "mcpServers"), {}, nullptr);
            names.insert(names.end(), keys.begin(), keys.end());
        }
    }
}

// Names are gathered from the plugin list and then from three settings files, and are searched for
// other memory tools only once all of them are in.
AiToolStatus detect_claude_code(const std::string& home, const Env& env, const FileSystem& fs) {
    AiToolStatus status;
    status.kind = AiToolKind::ClaudeCode;
    status.installed = is_folder(fs, home + "/.claude");
    std::vector<std::string> names;
    if (const auto text = read_text(fs, home + "/.claude/plugins/installed_plugins.json")) {
        // Searched in the raw text before parsing, so the registration is seen even when the file
        // is not valid JSON; only the plugin names need the parse.
        status.registered = contains(*text, kIntegrationPluginId);
        if (const auto plugins = try_parse_outside_json(*text)) {
            // Two layouts are accepted: an array whose items carry the names, and an object whose
            // keys are the names.
            if (plugins->is_array()) {
                names = collect_item_names(plugins->get_ref<const Json::array_t&>());
            } else if (plugins->is_object()) {
                names = collect_chained_object_keys(&*plugins, {}, nullptr);
            }
        }
    }
    // The files add to one another: a missing or malformed one is skipped and the rest are still
    // read.
    for (const char* file : {"/.claude/settings.json", "/.claude.json", "/.claude/mcp.json"}) {
        if (const auto document = read_json(fs, home + file)) {
            add_mcp_server_names(*document, names);
        }
    }
    status.binary_available = find_on_path("claude", env, fs).has_value();
    status.competing = find_other_memory_integrations(names);
    return status;
}

// White space around the header does not matter, but the rest of the line must equal it exactly;
// the header inside a longer line is no match.
bool is_integration_header(std::string_view line) {
    return trim_white_space(line) == kCodexServerHeader;
}

// The first non-empty `url = ...` of the integration's table, quotes stripped.
std::optional<std::string> codex_server_url(std::span<const std::string_view> lines) {
    const auto header = std::find_if(lines.begin(), lines.end(), is_integration_header);
    if (header == lines.end()) {
        return std::nullopt;
    }
    for (auto line = header + 1; line != lines.end(); ++line) {
        // A line starting with "[" opens the next table, and a url found after it would belong to
        // another server.
        if (trim_start_white_space(*line).starts_with('[')) {
            break;
        }
        std::string_view rest = trim_white_space(*line);
        if (!rest.starts_with("url")) {
            continue;
        }
        rest = trim_start_white_space(rest.substr(3));
        if (!rest.starts_with('=')) {
            continue;
        }
        std::string_view value = trim_white_space(rest.substr(1));
        while (value.starts_with('"')) {
            value.remove_prefix(1);
        }
        while (value.ends_with('"')) {
            value.remove_suffix(1);
        }
        // An empty value such as `url = ""` does not end the search; a later url line of the same
        // table can still supply the address.
        if (!value.empty()) {
            return std::string(value);
        }
    }
    return std::nullopt;
}

AiToolStatus detect_codex(const std::string& home, const Env& env, const FileSystem& fs) {
    AiToolStatus status;
    status.kind = AiToolKind::Codex;
    status.installed = is_folder(fs, home + "/.codex");
    if (const auto text = read_text(fs, home + "/.codex/config.toml")) {
        const auto lines = collect_line_refs(*text);
        // Either sign is enough. A plugin registration may come without the server table, in which
        // case config_url stays empty and the doctor check has no address to compare.
        status.registered = contains(*text, kIntegrationPluginId) ||
                            std::any_of(lines.begin(), lines.end(), is_integration_header);
        status.config_url = codex_server_url(lines);
        status.competing = find_other_memory_integrations(collect_mcp_server_section_names(*text));
    }
    status.binary_available = find_on_path("codex", env, fs).has_value();
    return status;
}

std::optional<std::string> cursor_server_url(const Json& document) {
    const Json* servers = object_member(document, "mcpServers");
    const Json* entry = servers != nullptr ? object_member(*servers, "vantorel-orvane") : nullptr;
    if (entry == nullptr) {
        return std::nullopt;
    }
    // Tried in this order, and a key whose value is blank or not a string gives way to the next: a
    // blank "url" beside a filled "serverUrl" yields the latter.
    for (const char* key : {"url", "serverUrl", "httpUrl"}) {
        const auto found = entry->find(key);
        if (found != entry->end() && found->is_string()) {
            const auto value = trim_white_space(found->get_ref<const std::string&>());
            if (!value.empty()) {
                return std::string(value);
            }
        }
    }
    return std::nullopt;
}

// Registration is either the local plugin folder or the integration's name anywhere in mcp.json,
// even if that file does not parse. Binary availability is not looked up, since ai_tool_action
// consults it for Claude Code and Codex alone.
AiToolStatus detect_cursor(const std::string& home, const FileSystem& fs) {
    AiToolStatus status;
    status.kind = AiToolKind::Cursor;
    status.installed = is_folder(fs, home + "/.cursor");
    const auto text = read_text(fs, home + "/.cursor/mcp.json");
    status.registered = is_folder(fs, home + "/.cursor/plugins/local/vantorel-orvane-cursor") ||
                        (text && contains(*text, kIntegrationName));
    if (text) {
        if (const auto document = try_parse_outside_json(*text)) {
            status.config_url = cursor_server_url(*document);
        }
    }
    return status;
}

AiToolStatus detect_gemini(const std::string& home, const FileSystem& fs) {
    AiToolStatus status;
    status.kind = AiToolKind::GeminiCli;
    status.installed = is_folder(fs, home + "/.gemini");
    status.registered = folder_has_integration_entry(home + "/.gemini/extensions", fs);
    return status;
}

AiToolStatus detect_opencode(const std::string& home, const FileSystem& fs) {
    AiToolStatus status;
    status.kind = AiToolKind::OpenCode;
    const std::string dir = home + "/.config/opencode";
    status.installed = is_folder(fs, dir);
    // The first file that mentions the integration settles the matter; the plugin folder is listed
    // only when neither does.
    for (const char* file : {"/opencode.json", "/package.json"}) {
        const auto text = read_text(fs, dir + file);
        if (text && contains(*text, kIntegrationName)) {
            status.registered = true;
            return status;
        }
    }
    status.registered = folder_has_integration_entry(dir + "/plugin", fs);
    return status;
}

// None for any other scheme, which makes server_url_key reject an address that has such a scheme
// and no explicit port.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") {
        return 80;
    }
    if (scheme == "https" || scheme == "wss") {
        return 443;
    }
    if (scheme == "ftp") {
        return 21;
    }
    return std::nullopt;
}

}  // namespace

std::string_view ai_tool_id(AiToolKind kind) {
    return kToolTexts[static_cast<std::size_t>(kind)].id;
}

std::string_view ai_tool_name(AiToolKind kind) {
    return kToolTexts[static_cast<std::size_t>(kind)].name;
}

std::optional<std::string_view> ai_tool_host(AiToolKind kind) {
    const std::string_view host = kToolTexts[static_cast<std::size_t>(kind)].host;
    return host.empty() ? std::nullopt : std::optional<std::string_view>(host);
}

// The order of the tests decides. A tool without its folder is NotInstalled even if a registration
// was found, and a registered one is AlreadyConnected whether or not its binary is on the path.
// Codex installed but unregistered gives AutoRegister with its binary and Manual without.
AiToolAction ai_tool_action(const AiToolStatus& status) {
    if (!status.installed) {
        return AiToolAction::NotInstalled;
    }
    if (status.registered) {
        return AiToolAction::AlreadyConnected;
    }
    if ((status.kind == AiToolKind::ClaudeCode || status.kind == AiToolKind::Codex) && status.binary_available) {
        return AiToolAction::AutoRegister;
    }
    return AiToolAction::Manual;
}

std::string_view ai_tool_action_text(AiToolAction action) {
    switch (action) {
        case AiToolAction::NotInstalled:
            return "not-installed";
        case AiToolAction::AlreadyConnected:
            return "already-connected";
        case AiToolAction::AutoRegister:
            return "auto-register";
        case AiToolAction::Manual:
            break;
    }
    return "manual";
}

std::vector<AiToolStatus> detect_ai_tools(const std::string& home, const Env& env, const FileSystem& fs) {
    return {detect_claude_code(home, env, fs), detect_codex(home, env, fs), detect_cursor(home, fs),
            detect_gemini(home, fs), detect_opencode(home, fs)};
}

// Matching ignores ASCII case, but results keep the spelling and order of the input, and only
// exact repeats are dropped: "Zep", "zep", "Zep" gives "Zep", "zep". Names containing kMakerWord
// are left out first, whatever else they contain.
std::vector<std::string> find_other_memory_integrations(std::span<const std::string> names) {
    std::vector<std::string> found;
    for (const auto& name : names) {
        const std::string lower = ascii_lower(name);
        if (contains(lower, kMakerWord)) {
            continue;
        }
        const bool memory_tool = std::any_of(std::begin(kOtherMemoryTools), std::end(kOtherMemoryTools),
                                             [&](std::string_view tool) { return contains(lower, tool); });
        if (memory_tool && std::find(found.begin(), found.end(), name) == found.end()) {
            found.push_back(name);
        }
    }
    return found;
}

// A folder that cannot be listed, for example because it does not exist, counts as having no
// entry.
bool folder_has_integration_entry(const std::string& dir, const FileSystem& fs) {
    try {
        const auto entries = fs.list(dir);
        return std::any_of(entries.begin(), entries.end(),
                           [](const DirEntry& entry) { return contains(entry.name, kIntegrationName); });
    } catch (const Error&) {
        return false;
    }
}

std::optional<ServerUrlKey> server_url_key(std::string_view url) {
    const auto authority = http::parse_url_authority(trim_white_space(url));
    if (!authority) {
        return std::nullopt;
    }
    ServerUrlKey key;
    key.scheme = authority->scheme;
    key.host = ascii_lower(authority->host);
    // The usual loopback spellings, IPv6 with or without brackets included, count as one host, so
    // a configuration may use any of them.
    if (key.host == "localhost" || key.host == "::1" || key.host == "[::1]") {
        key.host = "127.0.0.1";
    }
    if (authority->port.empty()) {
        const auto port = default_port(key.scheme);
        if (!port) {
            return std::nullopt;
        }
        key.port = *port;
        return key;
    }
    const auto& text = authority->port;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), key.port);
    // The whole text must be a number that fits the port's type; from_chars stops at the first
    // other character, so "80x" is caught by the end comparison.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return key;
}

// An address without a key equals nothing, not even an identical text.
bool same_server_url(std::string_view a, std::string_view b) {
    const auto left = server_url_key(a);
    const auto right = server_url_key(b);
    return left && right && *left == *right;
}

// None for a tool that is not installed, so it takes no place in the report. Otherwise a missing
// registration warns, a different or unparsable configured address fails, and a registration whose
// address is unknown passes.
std::optional<DoctorCheck> ai_tool_doctor_check(const AiToolStatus& status, std::string_view base_url) {
    if (!status.installed) {
        return std::nullopt;
    }
    const auto host = ai_tool_host(status.kind);
    const std::string docs =
        host ? "`tolv config mcp show --host " + std::string(*host) + "`" : std::string("the tool's connector docs");
    DoctorCheck check{std::string(ai_tool_name(status.kind)), "", std::string(ai_tool_id(status.kind)),
                      CheckLevel::Ok};
    if (!status.registered) {
        check.level = CheckLevel::Warn;
        check.detail = "not registered \u2014 run `tolv connect`, or see " + docs;
    } else if (status.config_url && !same_server_url(*status.config_url, base_url)) {
        check.level = CheckLevel::Fail;
        // Both addresses go through the masking call because the user info of a URL can hold a
        // password and this text is meant for display.
        check.detail = "registered but its MCP config points at " + http::mask_url_user_info(*status.config_url) +
                       ", not " + http::mask_url_user_info(base_url) + " \u2014 re-run the tool's MCP setup (" + docs + ")";
    } else {
        check.detail = "registered";
    }
    return check;
}

}  // namespace tolv
