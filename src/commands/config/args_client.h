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
};

struct McpShowArgs {
    std::string host = "codex";  // the MCP client whose config shape is printed, not a server URL
    std::optional<std::string> app;
    std::optional<std::string> space_id;  // given as --space

    bool operator==(const McpShowArgs&) const = default;
};

// Either the KEY VALUE pair or the options; which of them counts is the handler's decision.
struct ClientSetArgs {
    std::optional<std::string> key;  // "url" or "api-key"
    std::optional<std::string> value;
    std::optional<std::string> url;
    std::optional<std::string> api_key;

    bool operator==(const ClientSetArgs&) const = default;
};

struct ClientClearArgs {
    std::string key = "all";  // "url", "api-key" or "all"

    bool operator==(const ClientClearArgs&) const = default;
};

void declare_config_set(Fields<ConfigSetArgs>& f);
void declare_mcp_show(Fields<McpShowArgs>& f);
void declare_client_set(Fields<ClientSetArgs>& f);
void declare_client_clear(Fields<ClientClearArgs>& f);

}  // namespace tolv::cli
