// Proma chat conversations: one JSONL file per conversation, named after its id, in a conversations
// folder (by default ~/.proma/conversations), one record per message; the index conversations.json
// beside that folder lists each conversation's title and settings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"
#include "sessions/common/imported_session.h"
#include "sessions/common/listing.h"
#include "sessions/session_io.h"

namespace tolv::sessions {

// The conversation's element of ../conversations.json (its "id" equal to the file's stem); an empty
// object when there is none.
Json read_proma_conversation_index(const SessionIo& io, const std::string& path);

// The record's "createdAt" when present (whatever it holds), else its "created_at", else null.
Json record_created_at(const Json& record);

// One conversation with its index entry, its records read one at a time (blank lines, lines that are
// not UTF-8 or no JSON object passed over, and lines longer than the cap, told). `session_id` replaces
// the file's stem in ids when given. Fails with "Failed to open Proma conversation: {error}" (hint
// "Check that the file is readable: {path}") when the file cannot be opened, or with "Proma chat
// conversation needs at least one user and one assistant message".
SessionResult<ImportedSession> parse_proma_conversation(const SessionIo& io, const std::string& path,
                                                        const std::optional<std::string>& session_id);

// The conversations with user and assistant records, newest first, from the given folders or files,
// else from PROMA_HOME or ~/.proma. Not filtered by project; an empty result is the error "No Proma
// chat conversations found for project: {project}" with a hint on where conversations are looked for.
SessionResult<std::vector<DiscoveredSession>> discover_proma_sessions(const SessionIo& io, std::string_view project,
                                                                      const std::optional<std::string>& session_id,
                                                                      const std::vector<std::string>& session_dirs);

}  // namespace tolv::sessions
