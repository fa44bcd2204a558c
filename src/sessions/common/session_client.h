// The names of the agent applications whose sessions can be imported ("session clients"). A client
// is plain text everywhere: the command line names it, readers stamp it into `ImportedSession::source`.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tolv::sessions {

struct SessionError;

// The canonical names, in the order the unsupported-client message lists them.
inline constexpr std::array<std::string_view, 21> SUPPORTED_CLIENTS = {
    "antigravity", "claude-code", "codebuddy", "workbuddy", "codex",      "cursor", "ekko",
    "grok",        "gemini-cli",  "kimi-code", "kimi-work", "zcode",      "mimo-code", "omp",
    "opencode",    "pi",          "craft-agent", "proma",   "hermes",     "devin",  "paseo",
};

// An application served by a reader shared with others: its client name and the name its texts show
// (for example "pi" and "Pi").
struct ClientLabel {
    std::string_view name;
    std::string_view label;
};

// Whether the name, trimmed of Unicode white space, is a canonical name or one of the two aliases of
// "antigravity". Case-sensitive.
bool is_supported_client(std::string_view name);

// The name trimmed; "antigravity-cli" and "google-antigravity" give "antigravity". Unknown names come
// back trimmed and otherwise unchanged. The result views `name` or a constant.
std::string_view canonical_client_name(std::string_view name);

// "Unsupported client: {client}. Supported: antigravity, claude-code, ..., paseo", no hint, no flags.
// `client` is shown as given; callers decide whether it was trimmed first.
SessionError unsupported_client_error(std::string_view client);

}  // namespace tolv::sessions
