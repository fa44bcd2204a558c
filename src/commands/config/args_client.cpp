#include "commands/config/args_client.h"

#include "cli/grammar/fields.h"

namespace tolv::cli {

void declare_config_set(Command& command) {
    Fields<ConfigSetArgs> f{command};
    f.option(&ConfigSetArgs::url, "url").long_name("url").value_name("URL").help("New API base URL (http/https)");
    f.option(&ConfigSetArgs::api_key, "api_key").long_name("api-key").value_name("API_KEY").help("New API key");
}

void declare_mcp_show(Command& command) {
    Fields<McpShowArgs> f{command};
    f.option(&McpShowArgs::host, "host")
        .long_name("host")
        .value_name("HOST")
        .default_value("codex")
        .help("MCP client config shape, not the Orvane server URL")
        .long_help(
            "MCP client config shape, not the Orvane server URL.\n\nSupported values include codex, "
            "codebuddy, workbuddy, devin, craft-agent, gemini-cli, google-antigravity, cursor, "
            "claude-code, claude-desktop, kimi-code, kimi-work, zcode, mimo-code, and omp.");
    f.option(&McpShowArgs::app, "app")
        .long_name("app")
        .value_name("APP")
        .help("Override the APP header value (defaults to the selected host)");
    f.option(&McpShowArgs::space_id, "space_id")
        .long_name("space")
        .value_name("SPACE_ID")
        .help("Optional Orvane space to send as X-Tolv-Space-Id");
}

void declare_client_set(Command& command) {
    Fields<ClientSetArgs> f{command};
    f.positional(&ClientSetArgs::key, "key").value_name("KEY").help("Setting key: url or api-key");
    f.positional(&ClientSetArgs::value, "value").value_name("VALUE").help("Value for the setting key");
    f.option(&ClientSetArgs::url, "url").long_name("url").value_name("URL");
    f.option(&ClientSetArgs::api_key, "api_key").long_name("api-key").value_name("API_KEY");
}

void declare_client_clear(Command& command) {
    Fields<ClientClearArgs> f{command};
    f.positional(&ClientClearArgs::key, "key")
        .value_name("KEY")
        .default_value("all")
        .help("Setting key: url, api-key, or all (default)");
}

}  // namespace tolv::cli
