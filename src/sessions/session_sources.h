// The agent applications whose sessions can be imported ("session clients"), one descriptor each in
// one registry: its name and aliases, its reader, its listing, and what the sync and save paths do
// differently for it. Reading, listing, the sync and the save all look an application up here, so a
// new application is its own folder plus one row of `session_sources.cpp`.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sessions/common/imported_session.h"
#include "sessions/common/listing.h"
#include "sessions/session_io.h"

namespace tolv::sessions {

// Where the session lies and what the caller asked for. Each reader takes what it needs: the session
// id only where a path may hold several sessions or a reader prefers one, the truncate flag only
// where long texts are cut.
struct ParseRequest {
    std::string path;
    bool truncate = false;
    std::optional<std::string> session_id;
};

struct DiscoveryRequest {
    // A project path, or a text that names every project ("", "*", "__all__").
    std::string project;
    // Exactly "all" keeps every session found; anything else keeps the newest only.
    std::string mode = "current";
    std::optional<std::string> session_id;
    // Folders or files to search instead of the application's own places, for listings that take them.
    std::vector<std::string> session_dirs;
};

// Which projects a sync takes when it is given none.
enum class DefaultScope : unsigned char {
    // The current folder's: the application keeps its sessions per project folder.
    CurrentProject,
    // Every project: the application does not keep its sessions per project folder.
    EveryProject,
    // Every project when folders to search are given, else the current folder's.
    EveryProjectWithSessionDirs,
};

struct SessionSource {
    // The canonical client name: what the command line names, what readers stamp into
    // `ImportedSession::source`.
    std::string_view name;
    // Other names the command line accepts for it.
    std::span<const std::string_view> aliases = {};
    // Reads one session; none: "Reading {client} sessions is not supported yet".
    SessionResult<ImportedSession> (*read)(const SessionIo& io, const ParseRequest& request) = nullptr;
    // The sessions kept for a project, as found; none: "Listing {client} sessions is not supported yet".
    SessionResult<std::vector<DiscoveredSession>> (*list)(const SessionIo& io,
                                                          const DiscoveryRequest& request) = nullptr;
    // For listings that read each session's file whole: the listing with each session listed also read
    // in that pass, and handed to the digest.
    SessionResult<std::vector<PreviewedSession>> (*preview)(const SessionIo& io, const DiscoveryRequest& request,
                                                            const SessionDigest& digest) = nullptr;
    DefaultScope default_scope = DefaultScope::CurrentProject;
    // A session without a user message is refused: the host may still be writing the turn.
    bool needs_user_message = false;
    // Its sessions can be pushed batch by batch under a checkpoint (`--checkpointed`); automatic
    // capture always pushes them so.
    bool checkpointed = false;
    // Its sessions are other applications' sessions, each stamped with the application that wrote it:
    // provenance and idempotency name that application rather than this one.
    bool reads_child_sessions = false;
    // A hook may name the session to sync in a JSON payload on standard input.
    bool session_from_hook = false;
    // The sessions are fetched from the application's own service instead when that is configured.
    bool cloud_sync = false;
};

// Every application, in the order the unsupported-client message lists them.
std::span<const SessionSource> session_sources();

// The application whose canonical name is exactly `name` (no trimming, no aliases), among `sources`.
const SessionSource* find_session_source(std::string_view name,
                                         std::span<const SessionSource> sources = session_sources());

// The canonical names, in the registry's order.
extern const std::span<const std::string_view> SUPPORTED_CLIENTS;

// Whether the name, trimmed of Unicode white space, is a canonical name or an alias. Case-sensitive.
bool is_supported_client(std::string_view name);

// The name trimmed, an alias replaced by its application's canonical name ("antigravity-cli" and
// "google-antigravity" give "antigravity"). Unknown names come back trimmed and otherwise unchanged.
// The result views `name` or a constant.
std::string_view canonical_client_name(std::string_view name);

// "Unsupported client: {client}. Supported: antigravity, claude-code, ..., paseo", no hint, no flags.
// `client` is shown as given; callers decide whether it was trimmed first.
SessionError unsupported_client_error(std::string_view client);

}  // namespace tolv::sessions
