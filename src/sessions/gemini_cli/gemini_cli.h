// Gemini CLI keeps each chat as one JSON file ("session-*.json") in the "chats" folder of a
// per-project folder under ~/.gemini/tmp; the folder's name is the SHA-256 of the project path, or
// what ~/.gemini/projects.json maps the path to, or the folder whose ".project_root" names it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/shaped_json.h"
#include "core/output/json_output.h"
#include "sessions/common/imported_session.h"
#include "sessions/common/listing.h"
#include "sessions/session_io.h"

namespace tolv::sessions {

// The members of a chat file besides its messages, each when present.
struct GeminiChatMembers {
    GeminiChatMembers();
    GeminiChatMembers(GeminiChatMembers&&) noexcept;
    GeminiChatMembers& operator=(GeminiChatMembers&&) noexcept;
    ~GeminiChatMembers();

    std::size_t member_count = 0;
    // Whether the last "messages" member was an array.
    bool messages_array = false;
    std::unique_ptr<Json> session_id;
    std::unique_ptr<Json> project_hash;
    std::unique_ptr<Json> start_time;
    std::unique_ptr<Json> last_updated;
    std::unique_ptr<Json> kind;
    std::unique_ptr<Json> directories;
};

// Where a message's members lie in the fields `read_gemini_chat` hands over.
enum GeminiMessageMember : std::size_t { kGeminiType, kGeminiContent, kGeminiDisplayContent, kGeminiTimestamp };

// Reads a chat file without holding it: each object of "messages" goes to `on_message` as the fields
// of its members "type", "content", "displayContent" and "timestamp" (texts as views valid during the
// call, indexed by `GeminiMessageMember`); `on_restart` is called when a
// later "messages" member replaces the one read so far. Fails (`SessionFailure::TooLarge`) with
// "Cannot read Gemini session: {reason}" for a file that holds a member or message larger than the
// cap; a file that cannot be read, or a text that is no JSON object, gives no members. `on_batch`, when given, learns after each full batch of
// messages handed over (about a megabyte) how many bytes of messages were read so far, and the size
// of the file (0 when unknown): for storage sized ahead.
SessionResult<GeminiChatMembers> read_gemini_chat(
    const SessionIo& io, const std::string& path, const std::function<void(std::span<const ShapedField>)>& on_message,
    const std::function<void()>& on_restart,
    const std::function<void(std::uint64_t read, std::uint64_t total)>& on_batch = nullptr);

// One message per "user" or "gemini" record with text. Fails with "Gemini session file must contain a
// JSON object", "Gemini session file missing messages array" or "No valid user/assistant messages
// found in Gemini session file".
SessionResult<ImportedSession> parse_gemini_session(const SessionIo& io, const std::string& path);

// The chat files of the project's folder (of every project's with "", "*" or "__all__") that hold a
// user or assistant message, newest first; a file holding a member or message over the cap is left
// out, and the run told "skipped {path}: larger than 64 MiB". "Gemini CLI session directory not found for project:
// {project}" when no folder is found.
SessionResult<std::vector<DiscoveredSession>> discover_gemini_sessions(const SessionIo& io, std::string_view project,
                                                                       const std::optional<std::string>& session_id);

}  // namespace tolv::sessions
