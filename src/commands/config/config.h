// The `config` handlers that work on this machine only: they read the environment and config.json,
// write config.json, and never build the run's client.
#pragma once

#include <string>
#include <string_view>

#include "commands/config/args_client.h"

namespace tolv {

class Context;

// `config show` (also `config client` and `config client show`) and `config get-url`.
void config_show(Context& context);
void config_get_url(Context& context);
// `config set`: validates both values before writing either.
void config_set(const cli::ConfigSetArgs& args, Context& context);
void config_client_set(const cli::ClientSetArgs& args, Context& context);
void config_client_clear(const cli::ClientClearArgs& args, Context& context);

// `config mcp show`: the snippet that connects one agent host to the server's MCP endpoint.
void config_mcp_show(const cli::McpShowArgs& args, Context& context);
// A TOML basic string holding `text`: a JSON string literal, every control character escaped.
std::string quote_toml_string(std::string_view text);

}  // namespace tolv
