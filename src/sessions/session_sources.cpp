/*
 * Maps each client name to plain function pointers that read and list its sessions, in one
 * constant table. Small function templates fit the table's uniform signature (io and request) to
 * the different parameter lists of the readers and listings, so most rows just name an
 * instantiation. A caller turns user text into a canonical name, where an alias is replaced, and
 * then finds the row by exact match. The public name list and the unsupported-client message are
 * derived from the same table, so reordering rows changes what users see.
 */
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

// How the readers and listings take their requests, each shape once: the rows below name which.
template <auto reader>
Read read_path(Io io, Asked r) {
    // The session id and the truncate flag stop here: a reader of this shape gets neither, even
    // when the request sets them.
    return reader(io, r.path);
}
// The optional id is passed as it stands, so a request without one reaches the reader as nullopt
// and the reader decides which session to take. The truncate flag is dropped.
template <auto reader>
Read read_path_and_id(Io io, Asked r) {
    return reader(io, r.path, r.session_id);
}
template <auto reader>
Read read_path_id_truncate(Io io, Asked r) {
    return reader(io, r.path, r.session_id, r.truncate);
}
// Folders in `session_dirs` are not passed on, so rows of this shape search only where the listing
// itself looks. None of the list adapters passes `mode` either: narrowing the result to the newest
// session is left to whoever calls the listing.
template <auto listing>
Listing list_project(Io io, Wanted r) {
    return listing(io, r.project, r.session_id);
}
template <auto listing>
Listing list_project_in(Io io, Wanted r) {
    return listing(io, r.project, r.session_id, r.session_dirs);
}
// The project is not passed on, so a listing of this shape cannot filter by it.
template <auto listing>
Listing list_in(Io io, Wanted r) {
    return listing(io, r.session_id, r.session_dirs);
}

// The readers and listings that serve several applications, told which one they serve.
template <const ClientLabel& client>
Read read_kimi(Io io, Asked r) {
    // The label is a template parameter because a row stores a bare function pointer, which has no
    // room for a captured value. Each label gives its own instantiation with the common signature.
    return parse_kimi_session(io, r.path, client);
}
template <const ClientLabel& client>
Listing list_kimi(Io io, Wanted r) {
    return discover_kimi_sessions(io, r.project, r.session_id, r.session_dirs, client);
}
template <const ClientLabel& client>
Read read_session_tree(Io io, Asked r) {
    return parse_session_tree(io, r.path, client);
}
template <const ClientLabel& client>
Listing list_session_trees(Io io, Wanted r) {
    return discover_session_tree_sessions(io, r.project, r.session_id, r.session_dirs, client);
}
template <const std::string_view& client>
Read read_codebuddy(Io io, Asked r) {
    return parse_codebuddy_session(io, client, r.path, r.session_id);
}
template <const std::string_view& client>
Listing list_codebuddy(Io io, Wanted r) {
    return discover_codebuddy_sessions(io, client, r.project, r.session_id, r.session_dirs);
}
// Named constants, since the adapters above take a reference to a string_view as template
// argument: that reference must name an object with static storage, which a literal in the row
// would not provide.
constexpr std::string_view kCodeBuddy = "codebuddy";
constexpr std::string_view kWorkBuddy = "workbuddy";

// A named array because the row keeps only a span over it, so the elements must live as long as
// the table.
constexpr std::string_view kAntigravityAliases[] = {"antigravity-cli", "google-antigravity"};

// One row per application; each row hands the request to the application's own reader and listing.
constexpr SessionSource kSources[] = {
    {.name = "antigravity",
     .aliases = kAntigravityAliases,
     .read = [](Io io, Asked r) -> Read { return parse_antigravity_session(io, r.path, r.truncate); },
     .list = list_project_in<discover_antigravity_sessions>,
     .default_scope = DefaultScope::EveryProject},
    {.name = "claude-code",
     .read = read_path<parse_claude_code_session>,
     .list = list_project<discover_claude_code_sessions>,
     .preview = [](Io io, Wanted r, const SessionDigest& digest) -> Previews {
         // A lambda because no adapter above has this shape and no other row previews. It gets the
         // same project and session id as the row's listing, plus the digest.
         return preview_claude_code_sessions(io, r.project, r.session_id, digest);
     },
     .needs_user_message = true},
    {.name = kCodeBuddy,
     .read = read_codebuddy<kCodeBuddy>,
     .list = list_codebuddy<kCodeBuddy>,
     .default_scope = DefaultScope::EveryProject},
    {.name = kWorkBuddy,
     .read = read_codebuddy<kWorkBuddy>,
     .list = list_codebuddy<kWorkBuddy>,
     .default_scope = DefaultScope::EveryProject},
    {.name = "codex",
     .read = read_path<parse_codex_rollout>,
     .list = list_project<discover_codex_sessions>,
     .needs_user_message = true,
     .checkpointed = true},
    {.name = "cursor",
     .read = read_path<parse_cursor_transcript>,
     .list = list_project_in<discover_cursor_sessions>,
     .default_scope = DefaultScope::EveryProjectWithSessionDirs},
    {.name = "ekko",
     .read = read_path_id_truncate<parse_ekko_session>,
     .list = list_in<discover_ekko_sessions>,
     .default_scope = DefaultScope::EveryProject},
    {.name = "grok", .read = read_path<parse_grok_session>, .list = list_project<discover_grok_sessions>},
    {.name = "gemini-cli", .read = read_path<parse_gemini_session>, .list = list_project<discover_gemini_sessions>},
    {.name = kKimiCodeClient.name,
     .read = read_kimi<kKimiCodeClient>,
     .list = list_kimi<kKimiCodeClient>,
     .default_scope = DefaultScope::EveryProject},
    {.name = kKimiWorkClient.name,
     .read = read_kimi<kKimiWorkClient>,
     .list = list_kimi<kKimiWorkClient>,
     .default_scope = DefaultScope::EveryProject},
    {.name = "zcode",
     .read = read_path_and_id<parse_zcode_transcript>,
     .list = list_project_in<discover_zcode_transcripts>,
     .default_scope = DefaultScope::EveryProject},
    {.name = "mimo-code",
     .read = read_path_and_id<parse_mimocode_session>,
     .list = list_project_in<discover_mimocode_sessions>,
     .default_scope = DefaultScope::EveryProject},
    {.name = kOmpClient.name,
     .read = read_session_tree<kOmpClient>,
     .list = list_session_trees<kOmpClient>,
     .default_scope = DefaultScope::EveryProject},
    {.name = "opencode",
     .read = read_path_and_id<parse_opencode_session>,
     .list = list_project<discover_opencode_sessions>},
    {.name = kPiClient.name,
     .read = read_session_tree<kPiClient>,
     .list = list_session_trees<kPiClient>,
     .default_scope = DefaultScope::EveryProject},
    {.name = "craft-agent",
     .read = read_path<parse_craft_agent_session>,
     .list = list_project_in<discover_craft_agent_sessions>,
     .default_scope = DefaultScope::EveryProject},
    {.name = "proma",
     .read = read_path_and_id<parse_proma_conversation>,
     .list = list_project_in<discover_proma_sessions>,
     .default_scope = DefaultScope::EveryProject},
    {.name = "hermes",
     .read = read_path_id_truncate<parse_hermes_session>,
     .list = list_in<discover_hermes_sessions>,
     .default_scope = DefaultScope::EveryProject},
    {.name = "devin",
     .read = read_path_and_id<parse_devin_cli_session>,
     .list = list_project_in<discover_devin_cli_sessions>,
     .default_scope = DefaultScope::EveryProject,
     .session_from_hook = true,
     .cloud_sync = true},
    // Paseo's sessions are its child tools' sessions: it is handed the registry to reach their readers.
    {.name = "paseo",
     .read = [](Io io, Asked r) -> Read {
         // Goes through session_sources() because this lambda sits inside the initialiser of
         // kSources itself. The call runs only when a session is read, by which time the table is
         // complete. The span handed over contains this row too.
         return parse_paseo_agent_session(io, session_sources(), r.path, r.session_id, r.truncate);
     },
     .list = [](Io io, Wanted r) -> Listing {
         return discover_paseo_sessions(io, session_sources(), r.project, r.session_id, r.session_dirs);
     },
     .default_scope = DefaultScope::EveryProject,
     .reads_child_sessions = true},
};

// Filled at compile time, one name per row in row order, so names and rows cannot drift apart:
// names[0] is "antigravity" and the last is "paseo". It has to stay constexpr for the constinit
// span below.
constexpr auto kNames = [] {
    std::array<std::string_view, std::size(kSources)> names{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        names[i] = kSources[i].name;
    }
    return names;
}();

// The canonical name an alias stands for; none for any other text.
std::optional<std::string_view> alias_of(std::string_view name) {
    // Compares exact text, so callers trim first. The earliest row wins if two rows carry the same
    // alias. A canonical name is not its own alias and gives nullopt.
    for (const SessionSource& source : kSources) {
        if (std::find(source.aliases.begin(), source.aliases.end(), name) != source.aliases.end()) {
            return source.name;
        }
    }
    return std::nullopt;
}

}  // namespace

// Initialised at compile time, so static initialisers in other source files can read it whatever
// order they run in.
constinit const std::span<const std::string_view> SUPPORTED_CLIENTS{kNames};

// The span views a static table and stays valid for the whole run.
std::span<const SessionSource> session_sources() {
    return kSources;
}

// The pointer leads into `sources`, so with a caller's own array it lives only as long as that
// array. An empty span gives nullptr.
const SessionSource* find_session_source(std::string_view name, std::span<const SessionSource> sources) {
    const auto found =
        std::find_if(sources.begin(), sources.end(), [&](const SessionSource& source) { return source.name == name; });
    return found == sources.end() ? nullptr : &*found;
}

// Tests whether alias_of holds a value, then tries the canonical names: " google-antigravity " is
// trimmed and matches an alias, while "Codex" matches nothing because case counts.
bool is_supported_client(std::string_view name) {
    const std::string_view trimmed = trim_white_space(name);
    return alias_of(trimmed) || find_session_source(trimmed) != nullptr;
}

// An unknown name is no failure here, so the result still needs a lookup: " cursor " gives
// "cursor", and " nosuch " gives "nosuch". With a temporary string as argument, an unaliased
// result dangles once that string is gone.
std::string_view canonical_client_name(std::string_view name) {
    const std::string_view trimmed = trim_white_space(name);
    return alias_of(trimmed).value_or(trimmed);
}

SessionError unsupported_client_error(std::string_view client) {
    std::string message = "Unsupported client: ";
    message.append(client);
    message += ". Supported: ";
    // The separator goes before each name but the first, so the list ends without a trailing
    // comma.
    for (std::size_t i = 0; i < SUPPORTED_CLIENTS.size(); ++i) {
        if (i > 0) {
            message += ", ";
        }
        message.append(SUPPORTED_CLIENTS[i]);
    }
    return SessionError{std::move(message)};
}

}  // namespace tolv::sessions
