#include "commands/config/args_client.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void declare_config_set(Command& command) {
    command.group("ConfigSetArgs", {"url", "api_key"});
    command.arg(Arg::option("url").long_name("url").value_name("URL").help("New API base URL (http/https)"));
    command.arg(Arg::option("api_key").long_name("api-key").value_name("API_KEY").help("New API key"));
}

void declare_mcp_show(Command& command) {
    command.group("McpShowArgs", {"host", "app", "space_id"});
    command.arg(Arg::option("host")
                    .long_name("host")
                    .value_name("HOST")
                    .default_value("codex")
                    .help("MCP client config shape, not the Orvane server URL")
                    .long_help("MCP client config shape, not the Orvane server URL.\n\nSupported values include codex, "
                               "codebuddy, workbuddy, devin, craft-agent, gemini-cli, google-antigravity, cursor, "
                               "claude-code, claude-desktop, kimi-code, kimi-work, zcode, mimo-code, and omp."));
    command.arg(Arg::option("app").long_name("app").value_name("APP").help(
        "Override the APP header value (defaults to the selected host)"));
    command.arg(Arg::option("space_id")
                    .long_name("space")
                    .value_name("SPACE_ID")
                    .help("Optional Orvane space to send as X-Tolv-Space-Id"));
}

void declare_client_set(Command& command) {
    command.group("ClientSetArgs", {"key", "value", "url", "api_key"});
    command.arg(Arg::positional("key").value_name("KEY").help("Setting key: url or api-key"));
    command.arg(Arg::positional("value").value_name("VALUE").help("Value for the setting key"));
    command.arg(Arg::option("url").long_name("url").value_name("URL"));
    command.arg(Arg::option("api_key").long_name("api-key").value_name("API_KEY"));
}

void declare_client_clear(Command& command) {
    command.group("ClientClearArgs", {"key"});
    command.arg(Arg::positional("key").value_name("KEY").default_value("all").help(
        "Setting key: url, api-key, or all (default)"));
}

ConfigSetArgs read_config_set(const ArgMatches& matches) {
    return {matches.get_text("url"), matches.get_text("api_key")};
}

McpShowArgs read_mcp_show(const ArgMatches& matches) {
    McpShowArgs args;
    args.host = required_text(matches, "host");
    args.app = matches.get_text("app");
    args.space_id = matches.get_text("space_id");
    return args;
}

ClientSetArgs read_client_set(const ArgMatches& matches) {
    ClientSetArgs args;
    args.key = matches.get_text("key");
    args.value = matches.get_text("value");
    args.url = matches.get_text("url");
    args.api_key = matches.get_text("api_key");
    return args;
}

ClientClearArgs read_client_clear(const ArgMatches& matches) {
    return {required_text(matches, "key")};
}

}  // namespace tolv::cli
