/*
 * Declares the arguments of four `config` verbs, tying each option or positional to the record
 * member it fills. No argument is marked required, so one left out reaches the handler as an empty
 * optional or as its default.
 */
#include "commands/config/args_client.h"

#include "cli/grammar/fields.h"

namespace tolv::cli {

void declare_config_set(Fields<ConfigSetArgs>& f) {
    f.option(&ConfigSetArgs::url, "url").help("New API base URL (http/https)");
    f.option(&ConfigSetArgs::api_key, "api_key").help("New API key");
}

// The default host repeats the initializer in McpShowArgs; change both together.
void declare_mcp_show(Fields<McpShowArgs>& f) {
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

// Key comes before value because positionals fill in order. Both forms may be given at once:
// config_client_set then lets the pair replace the matching option.
void declare_client_set(Fields<ClientSetArgs>& f) {
    f.positional(&ClientSetArgs::key, "key").help("Setting key: url or api-key");
    f.positional(&ClientSetArgs::value, "value").help("Value for the setting key");
    f.option(&ClientSetArgs::url, "url");
    f.option(&ClientSetArgs::api_key, "api_key");
}

void declare_client_clear(Fields<ClientClearArgs>& f) {
    f.positional(&ClientClearArgs::key, "key").default_value("all").help("Setting key: url, api-key, or all (default)");
}

}  // namespace tolv::cli
