#include "sessions/session_sources.h"

#include <algorithm>
#include <array>

#include "core/output/unicode_text.h"
#include "sessions/antigravity/antigravity_discovery.h"
#include "sessions/antigravity/antigravity_reader.h"
#include "sessions/claude_code/claude_code.h"
#include "sessions/codebuddy/codebuddy.h"
#include "sessions/codex/codex.h"
#include "sessions/craft_agent/craft_agent.h"
#include "sessions/cursor/cursor.h"
#include "sessions/devin_cli/devin_cli.h"
#include "sessions/ekko/ekko.h"
#include "sessions/gemini_cli/gemini_cli.h"
#include "sessions/grok/grok.h"
#include "sessions/hermes/hermes.h"
#include "sessions/kimi/kimi.h"
#include "sessions/mimo_code/mimo_code.h"
#include "sessions/opencode/opencode.h"
#include "sessions/paseo/paseo.h"
#include "sessions/pi/pi.h"
#include "sessions/proma/proma.h"
#include "sessions/zcode/zcode.h"

namespace tolv::sessions {
namespace {

using Read = SessionResult<ImportedSession>;
using Listing = SessionResult<std::vector<DiscoveredSession>>;
using Previews = SessionResult<std::vector<PreviewedSession>>;
using Io = const SessionIo&;
using Asked = const ParseRequest&;
using Wanted = const DiscoveryRequest&;

constexpr std::string_view kAntigravityAliases[] = {"antigravity-cli", "google-antigravity"};

// One row per application; each row hands the request to the application's own reader and listing.
constexpr SessionSource kSources[] = {
    {.name = "antigravity",
     .aliases = kAntigravityAliases,
     .read = [](Io io, Asked r) -> Read { return parse_antigravity_session(io, r.path, r.truncate); },
     .list = [](Io io, Wanted r) -> Listing {
         return discover_antigravity_sessions(io, r.project, r.session_id, r.session_dirs);
     },
     .default_scope = DefaultScope::EveryProject},
    {.name = "claude-code",
     .read = [](Io io, Asked r) -> Read { return parse_claude_code_session(io, r.path); },
     .list = [](Io io, Wanted r) -> Listing { return discover_claude_code_sessions(io, r.project, r.session_id); },
     .preview = [](Io io, Wanted r, const SessionDigest& digest) -> Previews {
         return preview_claude_code_sessions(io, r.project, r.session_id, digest);
     },
     .needs_user_message = true},
    {.name = "codebuddy",
     .read = [](Io io, Asked r) -> Read { return parse_codebuddy_session(io, "codebuddy", r.path, r.session_id); },
     .list = [](Io io, Wanted r) -> Listing {
         return discover_codebuddy_sessions(io, "codebuddy", r.project, r.session_id, r.session_dirs);
     },
     .default_scope = DefaultScope::EveryProject},
    {.name = "workbuddy",
     .read = [](Io io, Asked r) -> Read { return parse_codebuddy_session(io, "workbuddy", r.path, r.session_id); },
     .list = [](Io io, Wanted r) -> Listing {
         return discover_codebuddy_sessions(io, "workbuddy", r.project, r.session_id, r.session_dirs);
     },
     .default_scope = DefaultScope::EveryProject},
    {.name = "codex",
     .read = [](Io io, Asked r) -> Read { return parse_codex_rollout(io, r.path); },
     .list = [](Io io, Wanted r) -> Listing { return discover_codex_sessions(io, r.project, r.session_id); },
     .needs_user_message = true,
     .checkpointed = true},
    {.name = "cursor",
     .read = [](Io io, Asked r) -> Read { return parse_cursor_transcript(io, r.path); },
     .list = [](Io io, Wanted r) -> Listing {
         return discover_cursor_sessions(io, r.project, r.session_id, r.session_dirs);
     },
     .default_scope = DefaultScope::EveryProjectWithSessionDirs},
    {.name = "ekko",
     .read = [](Io io, Asked r) -> Read { return parse_ekko_session(io, r.path, r.session_id, r.truncate); },
     .list = [](Io io, Wanted r) -> Listing { return discover_ekko_sessions(io, r.session_id, r.session_dirs); },
     .default_scope = DefaultScope::EveryProject},
    {.name = "grok",
     .read = [](Io io, Asked r) -> Read { return parse_grok_session(io, r.path); },
     .list = [](Io io, Wanted r) -> Listing { return discover_grok_sessions(io, r.project, r.session_id); }},
    {.name = "gemini-cli",
     .read = [](Io io, Asked r) -> Read { return parse_gemini_session(io, r.path); },
     .list = [](Io io, Wanted r) -> Listing { return discover_gemini_sessions(io, r.project, r.session_id); }},
    {.name = "kimi-code",
     .read = [](Io io, Asked r) -> Read { return parse_kimi_session(io, r.path, kKimiCodeClient); },
     .list = [](Io io, Wanted r) -> Listing {
         return discover_kimi_sessions(io, r.project, r.session_id, r.session_dirs, kKimiCodeClient);
     },
     .default_scope = DefaultScope::EveryProject},
    {.name = "kimi-work",
     .read = [](Io io, Asked r) -> Read { return parse_kimi_session(io, r.path, kKimiWorkClient); },
     .list = [](Io io, Wanted r) -> Listing {
         return discover_kimi_sessions(io, r.project, r.session_id, r.session_dirs, kKimiWorkClient);
     },
     .default_scope = DefaultScope::EveryProject},
    {.name = "zcode",
     .read = [](Io io, Asked r) -> Read { return parse_zcode_transcript(io, r.path, r.session_id); },
     .list = [](Io io, Wanted r) -> Listing {
         return discover_zcode_transcripts(io, r.project, r.session_id, r.session_dirs);
     },
     .default_scope = DefaultScope::EveryProject},
    {.name = "mimo-code",
     .read = [](Io io, Asked r) -> Read { return parse_mimocode_session(io, r.path, r.session_id); },
     .list = [](Io io, Wanted r) -> Listing {
         return discover_mimocode_sessions(io, r.project, r.session_id, r.session_dirs);
     },
     .default_scope = DefaultScope::EveryProject},
    {.name = "omp",
     .read = [](Io io, Asked r) -> Read { return parse_session_tree(io, r.path, kOmpClient); },
     .list = [](Io io, Wanted r) -> Listing {
         return discover_session_tree_sessions(io, r.project, r.session_id, r.session_dirs, kOmpClient);
     },
     .default_scope = DefaultScope::EveryProject},
    {.name = "opencode",
     .read = [](Io io, Asked r) -> Read { return parse_opencode_session(io, r.path, r.session_id); },
     .list = [](Io io, Wanted r) -> Listing { return discover_opencode_sessions(io, r.project, r.session_id); }},
    {.name = "pi",
     .read = [](Io io, Asked r) -> Read { return parse_session_tree(io, r.path, kPiClient); },
     .list = [](Io io, Wanted r) -> Listing {
         return discover_session_tree_sessions(io, r.project, r.session_id, r.session_dirs, kPiClient);
     },
     .default_scope = DefaultScope::EveryProject},
    {.name = "craft-agent",
     .read = [](Io io, Asked r) -> Read { return parse_craft_agent_session(io, r.path); },
     .list = [](Io io, Wanted r) -> Listing {
         return discover_craft_agent_sessions(io, r.project, r.session_id, r.session_dirs);
     },
     .default_scope = DefaultScope::EveryProject},
    {.name = "proma",
     .read = [](Io io, Asked r) -> Read { return parse_proma_conversation(io, r.path, r.session_id); },
     .list = [](Io io, Wanted r) -> Listing {
         return discover_proma_sessions(io, r.project, r.session_id, r.session_dirs);
     },
     .default_scope = DefaultScope::EveryProject},
    {.name = "hermes",
     .read = [](Io io, Asked r) -> Read { return parse_hermes_session(io, r.path, r.session_id, r.truncate); },
     .list = [](Io io, Wanted r) -> Listing { return discover_hermes_sessions(io, r.session_id, r.session_dirs); },
     .default_scope = DefaultScope::EveryProject},
    {.name = "devin",
     .read = [](Io io, Asked r) -> Read { return parse_devin_cli_session(io, r.path, r.session_id); },
     .list = [](Io io, Wanted r) -> Listing {
         return discover_devin_cli_sessions(io, r.project, r.session_id, r.session_dirs);
     },
     .default_scope = DefaultScope::EveryProject,
     .session_from_hook = true,
     .cloud_sync = true},
    // Paseo's sessions are its child tools' sessions: it is handed the registry to reach their readers.
    {.name = "paseo",
     .read = [](Io io, Asked r) -> Read {
         return parse_paseo_agent_session(io, session_sources(), r.path, r.session_id, r.truncate);
     },
     .list = [](Io io, Wanted r) -> Listing {
         return discover_paseo_sessions(io, session_sources(), r.project, r.session_id, r.session_dirs);
     },
     .default_scope = DefaultScope::EveryProject,
     .reads_child_sessions = true},
};

constexpr auto kNames = [] {
    std::array<std::string_view, std::size(kSources)> names{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        names[i] = kSources[i].name;
    }
    return names;
}();

// The canonical name an alias stands for; none for any other text.
std::optional<std::string_view> alias_of(std::string_view name) {
    for (const SessionSource& source : kSources) {
        if (std::find(source.aliases.begin(), source.aliases.end(), name) != source.aliases.end()) {
            return source.name;
        }
    }
    return std::nullopt;
}

}  // namespace

constinit const std::span<const std::string_view> SUPPORTED_CLIENTS{kNames};

std::span<const SessionSource> session_sources() {
    return kSources;
}

const SessionSource* find_session_source(std::string_view name, std::span<const SessionSource> sources) {
    const auto found =
        std::find_if(sources.begin(), sources.end(), [&](const SessionSource& source) { return source.name == name; });
    return found == sources.end() ? nullptr : &*found;
}

bool is_supported_client(std::string_view name) {
    const std::string_view trimmed = trim_white_space(name);
    return alias_of(trimmed) || find_session_source(trimmed) != nullptr;
}

std::string_view canonical_client_name(std::string_view name) {
    const std::string_view trimmed = trim_white_space(name);
    return alias_of(trimmed).value_or(trimmed);
}

SessionError unsupported_client_error(std::string_view client) {
    std::string message = "Unsupported client: ";
    message.append(client);
    message += ". Supported: ";
    for (std::size_t i = 0; i < SUPPORTED_CLIENTS.size(); ++i) {
        if (i > 0) {
            message += ", ";
        }
        message.append(SUPPORTED_CLIENTS[i]);
    }
    return SessionError{std::move(message)};
}

}  // namespace tolv::sessions
