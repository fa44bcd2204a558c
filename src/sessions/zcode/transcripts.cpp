// Reading and listing ZCode hook transcripts through the record walk CodeBuddy shares.
#include <nlohmann/json.hpp>

#include "sessions/codebuddy/codebuddy.h"
#include "sessions/common/paths.h"
#include "sessions/common/text_finishing.h"
#include "sessions/zcode/zcode.h"

namespace tolv::sessions {
namespace {

constexpr std::size_t kZcodeTitleChars = 120;
// Used for the reader's client argument, the session's source and the metadata's source_app, so
// the three agree. It must equal this application's row name in the registry, which is matched
// exactly.
constexpr std::string_view kClient = "zcode";

// Both empty outcomes of the listing come through here, so a caller can tell "nothing there" from
// other failures by the flag and not by the message.
SessionError not_found(std::string message, std::string hint) {
    SessionError error(std::move(message), std::move(hint));
    error.not_found = true;
    return error;
}

}  // namespace

// The shared record walk returns either an error, passed on unchanged, or the messages with what
// it learned on the way. The thread id is built from the session id the walk returned, not from
// the argument, which may be absent.
SessionResult<ImportedSession> parse_zcode_transcript(const SessionIo& io, const std::string& path,
                                                      const std::optional<std::string>& session_id) {
    auto result = read_transcript_messages(io, path, kClient, "ZCode", session_id, true);
    if (auto* error = std::get_if<SessionError>(&result)) {
        return std::move(*error);
    }
    auto& read = std::get<TranscriptMessages>(result);
    if (!read.has_user || !read.has_assistant) {
        return SessionError("ZCode session needs at least one user and one assistant message");
    }
    ImportedSession session;
    session.thread_id = "zcode-" + slugify(read.session_id);
    if (read.first_prompt) {
        session.title = truncate_title(*read.first_prompt, kZcodeTitleChars);
    }
    // Catches two cases at once: no first prompt, and a prompt that truncate_title reduced to
    // nothing.
    if (session.title.empty()) {
        session.title = "ZCode Session";
    }
    session.source = kClient;
    session.workspace = read.cwd;
    // Moves only the messages out of `read`; its session id and cwd are still used below.
    session.messages = std::move(read.messages);
    Json& metadata = session.metadata.get();
    stamp_session_origin(metadata, {.session_id = read.session_id, .app_id_key = "zcode_session_id", .file_path = path},
                         Json::object({{"source_app", kClient}, {"transcript_format", "zcode-hook-jsonl"}}));
    // Without a known folder the key is left out, not stored as null.
    if (read.cwd) {
        metadata["cwd"] = *read.cwd;
    }
    return session;
}

SessionResult<std::vector<DiscoveredSession>> discover_zcode_transcripts(const SessionIo& io, std::string_view project,
                                                                         const std::optional<std::string>& session_id,
                                                                         const std::vector<std::string>& session_dirs) {
    if (session_dirs.empty()) {
        return not_found("No ZCode hook transcripts found for project: " + std::string(project),
                         "ZCode currently exposes hook transcripts as temporary JSONL files. Use the Vantorel Orvane "
                         "ZCode plugin hook or pass --session-dir <transcript_path> from inside a ZCode hook.");
    }
    // Left empty, it means no project filter: "*" keeps every project, while a path is normalised
    // before it is compared.
    std::optional<std::string> wanted;
    if (!names_all_projects(project)) {
        wanted = normalize_path(project);
    }
    const auto files = collect_unique_jsonl_files(io.fs, strings_to_paths(io.env, session_dirs), true);
    auto listing = list_transcript_sessions(io, files, wanted, session_id, true);
    // Covers both cases: no files were collected, or none of them matched the project and session
    // id.
    if (listing.empty()) {
        return not_found("No ZCode sessions found for project: " + std::string(project),
                         "Pass a ZCode hook transcript JSONL path with --session-dir. ZCode temporary transcript files "
                         "are only available while the hook is running.");
    }
    return listing;
}

}  // namespace tolv::sessions
