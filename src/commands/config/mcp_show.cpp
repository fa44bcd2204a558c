// `config mcp show`: the MCP configuration that connects one agent host to the server's MCP endpoint,
// in the shape that host's own configuration takes (JSON, a Craft Agent source document or Codex
// TOML), for the user to paste. Printing the key inside the snippet is the point of the command.
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "commands/config/config.h"
#include "core/config/connection_settings.h"
#include "core/context.h"
#include "core/env.h"
#include "core/error.h"
#include "core/output/json_output.h"
#include "core/output/unicode_text.h"
#include "core/space/space_names.h"

namespace tolv {
namespace {

// How the server entry of a host is written.
enum class SnippetShape {
    // The enumerator picks both the builder and, through format_label, the label: Craft and Toml
    // have builders of their own, while the three above them share json_snippet and differ just in
    // how the endpoint is written.
    UrlType,    // "url", "type": "streamableHttp", "headers"
    HttpUrl,    // "httpUrl", "headers"
    ServerUrl,  // "serverUrl", "headers"
    Craft,      // a Craft Agent source document
    Toml,       // Codex TOML tables
};

// One row of the host table: `key` is matched against the trimmed, lower-cased argument, and
// `display_name` becomes the APP header when the user names no app.
struct McpHostEntry {
    std::string_view key;
    std::string_view display_name;
    SnippetShape shape;
};

// Keys must be lower case without surrounding blanks, because config_mcp_show normalises the
// argument before the lookup. The extent is spelled out: a row added without raising it fails to
// compile, and a row removed without lowering it leaves a blank entry that an empty host argument
// would match.
constexpr std::array<McpHostEntry, 19> kHosts{{
    {"codex", "Codex", SnippetShape::Toml},
    {"codebuddy", "CodeBuddy", SnippetShape::UrlType},
    {"workbuddy", "WorkBuddy", SnippetShape::UrlType},
    {"devin", "Devin", SnippetShape::UrlType},
    {"gemini-cli", "Gemini CLI", SnippetShape::HttpUrl},
    {"google-antigravity", "Google Antigravity", SnippetShape::ServerUrl},
    {"cursor", "Cursor", SnippetShape::UrlType},
    {"claude-code", "Claude Code", SnippetShape::UrlType},
    {"claude-desktop", "Claude", SnippetShape::UrlType},
    {"ekko", "Ekko Agent", SnippetShape::UrlType},
    {"mirasim", "Mirasim", SnippetShape::UrlType},
    {"kimi-code", "Kimi Code", SnippetShape::UrlType},
    {"kimi-work", "Kimi Work", SnippetShape::UrlType},
    {"zcode", "ZCode", SnippetShape::UrlType},
    {"deepseek-harness", "DeepSeek Harness", SnippetShape::UrlType},
    {"mimo-code", "MiMo Code", SnippetShape::UrlType},
    {"omp", "OMP", SnippetShape::UrlType},
    {"craft-agent", "Craft Agent", SnippetShape::Craft},
    {"cindy", "Cindy", SnippetShape::UrlType},
}};

// Also the key under "mcpServers" and the Craft id, slug and provider. The TOML table headers and
// the Craft install paths spell the same name out as literals, so a rename has to change those
// too.
constexpr std::string_view kServerName = "vantorel-orvane";

// Travels in the Craft document as "guideMarkdown", next to the "guidePath" that says where the
// host keeps it.
constexpr std::string_view kGuideMarkdown =
    "# Vantorel Orvane\n"
    "\n"
    "Use Vantorel Orvane when prior decisions, preferences, project history, or durable context can improve "
    "the answer.\n"
    "\n"
    "- At the start of continuation work, read Working Memory or Context Bundle.\n"
    "- Search memory before making architecture, release, integration, or debugging decisions that may depend "
    "on past work.\n"
    "- Save durable decisions, procedures, preferences, and learnings proactively.\n"
    "- Use `tolv t sync --from craft-agent` on this machine to import real Craft Agent session history into "
    "Orvane.\n"
    "\n"
    "Thread import is intentionally handled by `tolv`, not this MCP source, because Craft stores transcripts on "
    "the local client machine.\n";

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Compares exactly, so the caller normalises first. The result points into the constant table and
// stays valid for the whole run; null means that no row has this key.
const McpHostEntry* find_host(std::string_view key) {
    for (const auto& host : kHosts) {
        if (host.key == key) {
            return &host;
        }
    }
    return nullptr;
}

// The three JSON shapes fall to the default, and so would a new shape until it gets a case here.
std::string_view format_label(SnippetShape shape) {
    switch (shape) {
        case SnippetShape::Toml:
            return "toml";
        case SnippetShape::Craft:
            return "craft-source-json";
        default:
            return "json";
    }
}

// Gathers the headers whose values are known now, for all the shapes. Headers that the host fills
// from its own environment are added later by json_snippet and codex_snippet. No name occurs
// twice, which the TOML output needs since a repeated key is invalid there.
HeaderList header_list(const McpHostEntry& host, const cli::McpShowArgs& args, const std::string& key) {
    HeaderList headers;
    // An app given by the user wins over the table's name: `cursor` alone sends "Cursor", and
    // `claude-desktop` sends "Claude".
    headers.emplace_back("APP", args.app ? *args.app : std::string(host.display_name));
    // Claude Desktop is the one host whose snippet carries neither the tool-set nor the
    // schema-profile header.
    if (host.key != "claude-desktop") {
        headers.emplace_back("X-Tolv-Tool-Set", "external-agent");
        headers.emplace_back("X-Vantorel-Tool-Schema-Profile", "slim");
    }
    // With an empty key both headers are left out, so the snippet never holds a "Bearer " with
    // nothing after it. Otherwise the same key goes into both.
    if (!key.empty()) {
        headers.emplace_back("Authorization", "Bearer " + key);
        headers.emplace_back("X-TOLV-API-Key", key);
    }
    if (args.space_id) {
        headers.emplace_back("X-Tolv-Space-Id", *args.space_id);
    }
    return headers;
}

Json headers_object(const HeaderList& headers) {
    Json object = Json::object();
    for (const auto& [name, value] : headers) {
        object[name] = value;
    }
    return object;
}

// Builds {"mcpServers": {name: entry}} for the UrlType, HttpUrl and ServerUrl shapes. `has_space`
// must agree with `list`: it tells whether the Space header is already in there with a fixed
// value.
Json json_snippet(const McpHostEntry& host, const HeaderList& list, const std::string& endpoint, bool has_space) {
    Json headers = headers_object(list);
    // Claude Code fills these from its own environment when it starts the connection.
    if (host.key == "claude-code") {
        // The `:-` form gives empty text when the variable is not set, so the placeholder itself
        // is not sent as an id.
        headers["X-Tolv-Agent-Id"] = "${TOLV_AGENT_ID:-}";
        headers["X-Tolv-Host-Agent-Id"] = "${TOLV_HOST_AGENT_ID:-}";
        // A Space fixed on the command line must survive; writing the placeholder regardless would
        // overwrite it, as assigning to an existing key replaces its value.
        if (!has_space) {
            headers["X-Tolv-Space-Id"] = "${TOLV_SPACE:-}";
        }
    }
    Json entry = Json::object();
    if (host.shape == SnippetShape::HttpUrl) {
        entry["httpUrl"] = endpoint;
    } else if (host.shape == SnippetShape::ServerUrl) {
        entry["serverUrl"] = endpoint;
    } else {
        // Reached for UrlType alone, because config_mcp_show sends Craft and Toml to their own
        // builders.
        entry["url"] = endpoint;
        entry["type"] = "streamableHttp";
    }
    entry["headers"] = std::move(headers);
    Json servers = Json::object();
    servers[kServerName] = std::move(entry);
    Json document = Json::object();
    document["mcpServers"] = std::move(servers);
    return document;
}

// Wraps the connection in three parts: the source's configuration, its guide text and the paths at
// which the two are to be installed.
Json craft_snippet(const HeaderList& list, const std::string& endpoint) {
    Json mcp = Json::object();
    mcp["transport"] = "http";
    mcp["url"] = endpoint;
    // The key, when there is one, travels in the headers.
    mcp["authType"] = "none";
    mcp["headers"] = headers_object(list);
    Json source = Json::object();
    source["id"] = kServerName;
    source["name"] = "Vantorel Orvane";
    source["slug"] = kServerName;
    source["enabled"] = true;
    source["provider"] = kServerName;
    source["type"] = "mcp";
    source["mcp"] = std::move(mcp);
    source["icon"] = "\xF0\x9F\xA7\xA0";  // U+1F9E0 BRAIN
    source["tagline"] = "Search, read, and save shared memory from Craft Agent";
    source["connectionStatus"] = "untested";
    Json install = Json::object();
    install["sourcePath"] = "sources/vantorel-orvane/config.json";
    install["guidePath"] = "sources/vantorel-orvane/guide.md";
    Json document = Json::object();
    document["sourceConfig"] = std::move(source);
    document["guideMarkdown"] = kGuideMarkdown;
    document["install"] = std::move(install);
    return document;
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A TOML key stands bare only when it is a plain identifier; anything else is quoted.
std::string toml_key(std::string_view name) {
    // The emptiness test comes first because it guards `name[0]`; an empty name ends up quoted. A
    // leading digit also forces quotes.
    bool bare = !name.empty() && (is_ascii_letter(name[0]) || name[0] == '_');
    // Stops at the first character that does not fit. "APP" and "Authorization" stay bare, while
    // "X-Tolv-Space-Id" is quoted for its hyphens, which TOML reads as the same key either way.
    for (std::size_t i = 1; bare && i < name.size(); ++i) {
        const char c = name[i];
        bare = is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_';
    }
    return bare ? std::string(name) : quote_toml_string(name);
}

// Writes two tables: the server with its endpoint and environment headers, then the fixed headers
// from `list`. The text ends without a newline; the caller adds what it needs.
std::string codex_snippet(const HeaderList& list, const std::string& endpoint, bool has_space) {
    // Codex fills the identity headers (and, without a fixed Space, the Space header) from the
    // variables named here.
    std::string env_headers = "env_http_headers = { " + quote_toml_string("X-Tolv-Agent-Id") + " = " +
                              quote_toml_string("TOLV_AGENT_ID") + ", " + quote_toml_string("X-Tolv-Host-Agent-Id") +
                              " = " + quote_toml_string("TOLV_HOST_AGENT_ID");
    // With a fixed Space the header is already in `list`, so naming it here as well would define
    // it in both tables.
    if (!has_space) {
        env_headers += ", " + quote_toml_string("X-Tolv-Space-Id") + " = " + quote_toml_string("TOLV_SPACE");
    }
    env_headers += " }";
    std::string text = "[mcp_servers.vantorel-orvane]\n";
    text += "url = " + quote_toml_string(endpoint) + "\n";
    text += env_headers + "\n";
    // This table has to come last: in TOML each key after a table header belongs to that table, so
    // `url` or `env_http_headers` written below it would be read as HTTP headers.
    text += "\n[mcp_servers.vantorel-orvane.http_headers]";
    for (const auto& [name, value] : list) {
        text.append("\n").append(toml_key(name)).append(" = ").append(quote_toml_string(value));
    }
    return text;
}

std::string pretty_text(const Json& document) {
    std::ostringstream text;
    write_pretty_json(text, document);
    return text.str();
}

std::string unsupported_host_message(std::string_view typed) {
    return "Unsupported MCP client type: " + std::string(typed) +
           ". Use values like codex, claude-code, cursor, gemini-cli, google-antigravity, deepseek-harness, or "
           "cindy; the Orvane server URL comes from tolv config client set url / --api-url.";
}

}  // namespace

std::string quote_toml_string(std::string_view text) {
    return json_string_literal(text);
}

// Resolves the host, the endpoint and the key, builds the snippet once, and hands context.emit one
// callback for the JSON form and one for the text form. Both draw on the same values, so the two
// outputs cannot disagree.
void config_mcp_show(const cli::McpShowArgs& args, Context& context) {
    // Lets " Cursor " find `cursor`. The normalised key is what the output reports, while the
    // refusal quotes the argument as typed.
    const std::string host_key = unicode_to_lower(trim_white_space(args.host));
    const McpHostEntry* host = find_host(host_key);
    if (host == nullptr) {
        // Without --json the refusal is the command's error, reported like any other.
        if (!context.json()) {
            throw Error(unsupported_host_message(args.host));
        }
        // `host` is dereferenced further down, so control must not come back from this call.
        context.refuse("unsupported_host", "", unsupported_host_message(args.host));
    }

    const ResolvedApiUrl api_url = context.settings().api_url();
    std::string_view base = api_url.url;
    // Drops every trailing slash so that the joined path has exactly one: a base ending in "//"
    // still gives ".../mcp". `base` is a view into `api_url`, which therefore has to outlive it.
    while (base.ends_with('/')) {
        base.remove_suffix(1);
    }
    const std::string endpoint = std::string(base) + "/mcp";
    const std::string key = context.settings().api_key();
    // Set to valid text, even blank: the variable then decides that no key is sent.
    const std::string_view key_source = context.env().get("TOLV_API_KEY") ? "env" : (key.empty() ? "none" : "config");

    const HeaderList headers = header_list(*host, args, key);
    const bool has_space = args.space_id.has_value();
    Json document;
    std::string rendered;
    if (host->shape == SnippetShape::Toml) {
        rendered = codex_snippet(headers, endpoint, has_space);
        // A JSON string, so for Codex "config" and "rendered" hold the same text; for the other
        // hosts "config" is a structured object and "rendered" is its printed form.
        document = rendered;
    } else {
        document = host->shape == SnippetShape::Craft ? craft_snippet(headers, endpoint)
                                                      : json_snippet(*host, headers, endpoint, has_space);
        rendered = pretty_text(document);
    }

    std::vector<std::string> warnings;
    // A plain http address without a key raises no warning.
    if (api_url.url.starts_with("https://") && key.empty()) {
        warnings.emplace_back("Remote HTTPS endpoint has no API key in client config or TOLV_API_KEY.");
    }
    const std::string_view url_source = api_url_source_label(api_url.source);

    context.emit(
        [&] {
            Json object = Json::object();
            object["host"] = host_key;
            object["format"] = format_label(host->shape);
            // Moving leaves `document` spent, so this callback can build its object just once.
            // `rendered` was made beforehand, and the text callback reads only that.
            object["config"] = std::move(document);
            object["rendered"] = rendered;
            // The address as configured, with any trailing slashes; "endpoint" is the trimmed one
            // with the path added.
            object["apiUrl"] = api_url.url;
            object["endpoint"] = endpoint;
            object["apiUrlSource"] = url_source;
            object["apiKeyConfigured"] = !key.empty();
            object["apiKeySource"] = key_source;
            // Null, not a missing member, when no Space was given, so readers of the JSON always
            // find "space".
            object["space"] = has_space ? Json(*args.space_id) : Json(nullptr);
            object["warnings"] = warnings;
            return object;
        },
        [&](TextOut& out) {
            out << "\nVantorel Orvane MCP config for " << host_key << '\n';
            out << "  Endpoint:       " << endpoint << '\n';
            out << "  URL source:     " << url_source << '\n';
            out << "  API key source: " << key_source << '\n';
            if (!key.empty()) {
                out << "  API key:        included in the snippet below\n";
            }
            for (const auto& warning : warnings) {
                out << "  Warning: " << warning << '\n';
            }
            out << '\n' << rendered << "\n\n";
        });
}

}  // namespace tolv
