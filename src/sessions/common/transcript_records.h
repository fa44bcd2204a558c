// Transcripts kept as JSON records, one object per line or one JSON document holding them (an array,
// or an object with a "messages" or "events" array), and the pickers that take a record's role, text,
// time, working folder and session id by fixed orders of keys, so one set of rules serves the
// applications that write such transcripts.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "core/output/json_output.h"
#include "sessions/common/imported_session.h"
#include "sessions/session_io.h"

namespace tolv {
class FileSystem;
struct JsonShape;
}  // namespace tolv

namespace tolv::sessions {

// A transcript that is one JSON document spread over many lines has to be held whole to be parsed;
// beyond this size it is read as lines only.
inline constexpr std::size_t kMaxTranscriptDocumentBytes = 256u << 20;

// Hands each record of the transcript over in file order, cut to `shape` when one is given. When the
// text is one JSON document: an array gives all its elements (of any kind), else an object gives the
// elements of its "messages" array, else of its "events" array. Otherwise every non-blank line that
// is a JSON object is one record. A document on one line is told from a one-line JSONL file without
// reading further; only a document spread over lines is held whole. Fails, the reason its message,
// when the file cannot be opened or read, is not valid UTF-8, or is a document too large to hold that
// gave no record as lines; records handed over before a failure belong to a file that failed.
std::optional<SessionError> for_each_transcript_record(const SessionIo& io, const std::string& path,
                                                       const JsonShape* shape,
                                                       const std::function<void(Json&)>& on_record);

// All records, whole. Fails with "Cannot read CodeBuddy session: {reason}", whichever application
// wrote the file.
SessionResult<std::vector<Json>> read_transcript_records(const SessionIo& io, const std::string& path);

// The failure told as "Cannot read CodeBuddy session: {reason}".
SessionError transcript_read_error(SessionError failure);

// The first string of message.role, role, messageType, metadata.messageType, type; trimmed, ASCII
// lower-cased; "user", "assistant", "system", "tool", "function" as they are, "human" as "user", "ai"
// as "assistant", anything else none.
std::optional<std::string> record_role(const Json& record);

// The texts of message.content (of message itself when it has no "content"), else of the first of
// "content", "text", "prompt", "output" that gives any, joined with a blank line.
std::string record_text(const Json& record);

// A copy of the first present of "timestamp", "createdAt", "created_at", "time", else of
// message.timestamp; null when none is present.
Json record_timestamp(const Json& record);

// The record's own working folder: the first present of "cwd", "workingDirectory",
// "working_directory", "projectPath", "project_path" (else message.cwd) decides alone, and gives its
// trimmed text when it is a non-blank string.
std::optional<std::string> record_cwd(const Json& record);

// The record's own session id: "sessionId", else "session_id", else the first present of
// message.sessionId and message.session_id; a non-blank string, trimmed.
std::optional<std::string> record_session_id(const Json& record);

// The first record, in order, that has one.
std::optional<std::string> first_record_cwd(std::span<const Json> records);
std::optional<std::string> first_record_session_id(std::span<const Json> records);

// A copy of a message content block whose "type" is exactly "file", "image", "document" or
// "attachment".
std::optional<Json> claude_attachment_block(const Json& block);

}  // namespace tolv::sessions
