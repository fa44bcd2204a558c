// Antigravity conversations: the transcript the application writes for each conversation under
// `<app dir>/brain/<conversationId>/.system_generated/logs/transcript.jsonl` (read with the
// application's `<app dir>/history.jsonl` for the title and workspace), or a decoded export document
// of an outside trajectory extractor (any other file name), whose steps are rendered one by one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"
#include "sessions/common/imported_session.h"
#include "sessions/session_io.h"

namespace tolv::sessions {

// A file named exactly "transcript.jsonl" is read as a transcript, anything else as an export.
// `truncate` shortens long command output of export steps only.
SessionResult<ImportedSession> parse_antigravity_session(const SessionIo& io, const std::string& path, bool truncate);

// One decoded trajectory step as a message (user input, planner answer, file view, shell command,
// error), none for every other step. `index` is its position in the export's "steps".
std::optional<ImportedMessage> render_antigravity_step(const Json& step, std::uint64_t index, bool truncate);

// The time of a step or transcript line: the first of "timestamp", "created_at", "createdAt" and
// "lastModifiedTime" that is present (null included), as written (`build_message` normalises
// it); null when none is.
Json antigravity_record_time(const Json& record);

// The conversation id of a transcript at `.../<id>/.system_generated/logs/transcript.jsonl`: the folder
// name trimmed, none when the path has another shape or the name is blank or not UTF-8.
std::optional<std::string> antigravity_conversation_id(std::string_view path);

// The application's folder: the parent of the nearest ancestor named "brain".
std::optional<std::string> antigravity_app_dir(std::string_view path);

// The first record of `<app dir>/history.jsonl` about the conversation ("conversationId" trimmed);
// none when the file cannot be read or a read error comes first.
std::optional<Json> read_antigravity_history(const SessionIo& io, const std::string& app_dir,
                                             std::string_view conversation_id);

// The record's trimmed "workspacePaths", then its "workspace" when not already among them.
std::vector<std::string> antigravity_workspace_paths(const std::optional<Json>& record);

}  // namespace tolv::sessions
