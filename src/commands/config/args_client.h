// Arguments of the `config` verbs that change only this machine's client settings and run before any
// client exists: `config set`, `config mcp show` and `config client set|clear`.
#pragma once

#include <optional>
#include <string>

#include "cli/grammar/fields.h"

namespace tolv::cli {

// Neither option given is the handler's refusal, not the parser's.
struct ConfigSetArgs {
    std::optional<std::string> url;
    std::optional<std::string> api_key;

    bool operator==(const ConfigSetArgs&) const = default;
    static void declare(auto& f) {
        f.option(&ConfigSetArgs::url, "url").help("New API base URL (http/https)");
        f.option(&ConfigSetArgs::api_key, "api_key")
            .help("New API key; `-` reads it from standard input (one line)");
    }
};

struct McpShowArgs {
    std::string host = "codex";  // the MCP client whose config shape is printed, not a server URL
    std::optional<std::string> app;
    std::optional<std::string> space_id;  // given as --space

    bool operator==(const McpShowArgs&) const = default;
    static void declare(auto& f) {
        f.option(&McpShowArgs::host, "host")
            .default_value("codex")
            .help("MCP client config shape, not the Orvane server URL")
            .long_help(
                "MCP client config shape, not the Orvane server URL.\n\nSupported values include codex, "
                "codebuddy, workbuddy, devin, craft-agent, gemini-cli, google-antigravity, cursor, "
                "claude-code, claude-desktop, kimi-code, kimi-work, zcode, mimo-code, and omp.");
        f.option(&McpShowArgs::app, "app").help("Override the APP header value (defaults to the selected host)");
        f.option(&McpShowArgs::space_id, "space_id")
            .long_name("space")
            .help("Optional Orvane space to send as X-Tolv-Space-Id");
    }
};

// Either the KEY VALUE pair or the options; which of them counts is the handler's decision.
struct ClientSetArgs {
    std::optional<std::string> key;  // "url" or "api-key"
    std::optional<std::string> value;
    std::optional<std::string> url;
    std::optional<std::string> api_key;

    bool operator==(const ClientSetArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&ClientSetArgs::key, "key").help("Setting key: url or api-key");
        f.positional(&ClientSetArgs::value, "value")
            .help("Value for the setting key; for api-key, `-` reads it from standard input (one line)");
        f.option(&ClientSetArgs::url, "url");
        f.option(&ClientSetArgs::api_key, "api_key").help("`-` reads it from standard input (one line)");
    }
};

struct ClientClearArgs {
    std::string key = "all";  // "url", "api-key" or "all"

    bool operator==(const ClientClearArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&ClientClearArgs::key, "key")
            .default_value("all")
            .help("Setting key: url, api-key, or all (default)");
    }
};

}  // namespace tolv::cli
