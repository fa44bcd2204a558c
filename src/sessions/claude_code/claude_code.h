// Claude Code sessions: one JSONL transcript per conversation in a folder per project (see
// project_dirs.h). The reader makes one session of a transcript; the listing finds the transcripts
// of a project, newest first.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/shaped_json.h"
#include "sessions/common/imported_session.h"
#include "sessions/common/listing.h"
#include "sessions/session_io.h"

namespace tolv::sessions {

// The session id of a transcript, the one rule of the reader and the listing (a resumed transcript
// must reach the same thread whichever found it): the first "sessionId" that is a string, as written,
// else the file name without its last extension.
std::string claude_session_id(const std::optional<std::string>& first_session_id, std::string_view path);

// What the reader and the listing use of a transcript record.
extern const JsonShape kClaudeRecordShape;

// The user and assistant turns of one transcript, streamed: consecutive records of one role and meta
// flag chained by uuid/parentUuid make one message. Fails with "Cannot read Claude session: {error}"
// or "No valid user/assistant messages found in JSONL file".
SessionResult<ImportedSession> parse_claude_code_session(const SessionIo& io, const std::string& path);

class TranscriptReader;

// The reader fed one record at a time by a caller that streams the transcript itself: a listing that
// reads each transcript anyway imports it in the same pass. `path` must outlive the import.
class ClaudeTranscriptImport {
public:
    explicit ClaudeTranscriptImport(const std::string& path);
    ClaudeTranscriptImport(const ClaudeTranscriptImport&) = delete;
    ClaudeTranscriptImport& operator=(const ClaudeTranscriptImport&) = delete;
    ~ClaudeTranscriptImport();

    // Each record cut to `kClaudeRecordShape`, in file order; what the session keeps is moved out of it.
    void take(Json& record);
    // After the last record: what `parse_claude_code_session` gives for a transcript read to its end.
    SessionResult<ImportedSession> finish(const FileSystem& fs) &&;

private:
    std::unique_ptr<TranscriptReader> m_reader;
};

// The transcripts of the project's folder (every project's with "", "*" or "__all__") that hold a
// real user prompt, newest first; with a session id, only that session's.
SessionResult<std::vector<DiscoveredSession>> discover_claude_code_sessions(
    const SessionIo& io, std::string_view project, const std::optional<std::string>& session_id);

// The same listing, each transcript listed also imported in the listing's one pass over it and handed
// to `digest`; the previews come in the listing's order.
SessionResult<std::vector<PreviewedSession>> preview_claude_code_sessions(const SessionIo& io, std::string_view project,
                                                                          const std::optional<std::string>& session_id,
                                                                          const SessionDigest& digest);

}  // namespace tolv::sessions
