// CodeBuddy and WorkBuddy keep each session as a transcript of JSON records (see
// transcript_records.h) below the "projects" folder of their configuration folder. ZCode hands its
// hooks transcripts of the same records, so its reader and listing share the walk over them here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sessions/common/imported_session.h"
#include "sessions/common/listing.h"
#include "sessions/session_io.h"

namespace tolv::sessions {

// What one reading of a transcript gives before an application assembles its session.
struct TranscriptMessages {
    // The id handed in (as it is, even empty), else the first record's, else the file stem.
    std::string session_id;
    std::optional<std::string> cwd;
    // One message per record of a role with text, in order; system and meta records are marked as
    // scaffolding. Each carries external_id "{client}-{session id}-message-{record index}", then the
    // record's event id (uuid, id, message_id: the first present) when it has one, then source_app
    // when `tag_source_app`.
    std::vector<ImportedMessage> messages;
    // The first user text that is no scaffolding.
    std::optional<std::string> first_prompt;
    bool has_user = false;
    bool has_assistant = false;
};

// Fails with the record reader's failure, or "No valid {app} events found in session file" when the
// file holds no record.
SessionResult<TranscriptMessages> read_transcript_messages(const SessionIo& io, const std::string& path,
                                                           std::string_view client, std::string_view app,
                                                           const std::optional<std::string>& session_id,
                                                           bool tag_source_app);

// The transcripts among `files` with at least one user and one assistant record, newest first (by
// their latest user or assistant time, else the file's). With a session id, only its transcripts;
// with `project` (normalised), only those whose working folder is that project, and those without a
// working folder only when `keep_without_cwd`.
std::vector<DiscoveredSession> list_transcript_sessions(const SessionIo& io, const std::vector<std::string>& files,
                                                        const std::optional<std::string>& project,
                                                        const std::optional<std::string>& session_id,
                                                        bool keep_without_cwd);

// "WorkBuddy" for "workbuddy", "CodeBuddy" for anything else.
std::string_view buddy_app_name(std::string_view client);

// One message per record of a role with text. Fails as `read_transcript_messages` does, or with "{App}:
// session needs at least one user and one assistant message".
SessionResult<ImportedSession> parse_codebuddy_session(const SessionIo& io, std::string_view client,
                                                       const std::string& path,
                                                       const std::optional<std::string>& session_id);

// The transcripts below the client's projects folder (or below `session_dirs`) for the project, newest
// first; finding none is the error "No {App} sessions found for project: {project}" with a hint.
SessionResult<std::vector<DiscoveredSession>> discover_codebuddy_sessions(const SessionIo& io, std::string_view client,
                                                                          std::string_view project,
                                                                          const std::optional<std::string>& session_id,
                                                                          const std::vector<std::string>& session_dirs);

}  // namespace tolv::sessions
