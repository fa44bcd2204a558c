// Codex sessions: one rollout file per conversation, JSON lines plain (".jsonl") or zstd-compressed
// (".jsonl.zst"), below the sessions and archived_sessions folders of the Codex home. The first record
// (session_meta) describes the session; "event_msg" and "response_item" records carry the turns, often
// twice (the event and the model's item of the same turn).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/output/json_output.h"
#include "sessions/common/imported_session.h"
#include "sessions/common/listing.h"
#include "sessions/common/read_position.h"
#include "sessions/session_io.h"

namespace tolv {
class FileSystem;
class ReadStream;
struct JsonShape;
}  // namespace tolv

namespace tolv::sessions {

// --- Rollout files ---------------------------------------------------------------------------------

// Decompressed output beyond `kCodexInflateFloorBytes` plus this many times the compressed size is
// refused: real rollouts shrink ten- to twentyfold, a crafted frame can claim terabytes.
inline constexpr std::uint64_t kCodexInflateRatioCap = 1024;
inline constexpr std::uint64_t kCodexInflateFloorBytes = std::uint64_t{4} << 30;

// The decompressed text of `source`, a file of zstd frames, read as a stream: damaged or truncated data
// and output beyond `cap` bytes are read errors naming `path`.
std::unique_ptr<ReadStream> zstd_read_stream(std::unique_ptr<ReadStream> source, std::string path, std::uint64_t cap);

// Whether the file name (valid UTF-8) ends in ".jsonl.zst".
bool is_compressed_rollout_name(std::string_view path);

// The rollout's text as a stream: through a streaming zstd decoder for a compressed name, else the
// file's bytes. Fails with "Cannot read Codex session: {error}". Damaged, truncated or oversized
// compressed data surfaces later as a read error naming the file.
SessionResult<std::unique_ptr<ReadStream>> open_codex_rollout(const FileSystem& fs, const std::string& path);

// The payload of the session_meta record when the first non-blank line among the first eight is one
// (an object payload); none otherwise, also when the file cannot be read. An empty object when that
// line is longer than the line cap (told, see line_reader.h): the session is read without its meta.
std::optional<Json> read_codex_session_meta(const SessionIo& io, const std::string& path);

// What a session's metadata carries of its session_meta payload: "timestamp", "cwd", "git",
// "cli_version", "originator", in that order, each null when missing.
Json codex_session_members(const Json& meta);

// The file name without ".jsonl.zst" or ".jsonl"; empty when it has neither, or is not valid UTF-8.
std::string codex_rollout_stem(std::string_view path);

// The "originator" of a delegated execution trace (a daemon name in any ASCII case), as written.
std::optional<std::string> codex_delegated_originator(const Json& payload);

// The kind of a sub-agent or internal rollout: "subagent" or "internal" for a "source" object with
// that member, else a "thread_source" (trimmed) other than "user" and other than the "source" text
// (ASCII case ignored), which names where an ordinary session was started.
std::optional<std::string> codex_thread_source_kind(const Json& payload);

// SHA-256 of the bytes as 64 lower-case hex digits.
std::string codex_sha256_hex(std::string_view bytes);

// SHA-256 of "{role}:{text}".
std::string codex_message_fingerprint(std::string_view role, std::string_view text);

// The refusal of a rollout that belongs to another conversation (a delegated execution trace, tested
// first, or a sub-agent rollout), skip marker set; none for a conversation of its own. The whole-file
// reader and the incremental one word it each for their callers.
enum class CodexReaderKind : std::uint8_t { WholeFile, Incremental };
std::optional<SessionError> codex_skip_error(const Json& payload, CodexReaderKind reader);

// The members of a record the readers use (the payload's members of every record type), so the tool
// output that makes up most of a rollout is never built.
const JsonShape& codex_record_shape();

// --- Records to messages ---------------------------------------------------------------------------

struct CodexMessage {
    std::string role;
    // Possibly empty, never trimmed.
    std::string text;
    // Image and attachment values, already through `describe_codex_image`.
    std::vector<Json> attachments;
    std::optional<std::string> message_id;
};

// A "user_message" (whose "kind", when a text, is "plain") or "agent_message" event.
std::optional<CodexMessage> parse_codex_event_message(const Json& record);
// The same, its text and images moved out of the record rather than copied (each may be tens of
// megabytes): the record no longer holds them.
std::optional<CodexMessage> take_codex_event_message(Json& record);
// A "message" response item with a string role and some text or image.
std::optional<CodexMessage> parse_codex_response_message(const Json& record);

// An image value with an inline data: URL (the scheme in any ASCII case) loses the URL and gains
// "inline_image_sha256" and, for an image media type, "media_type" (the URL is read where it stands,
// never copied); anything else comes back unchanged.
Json describe_codex_image(const Json& value);

// One attachment per value, anchored on the thread and message; values without an id get
// "codex-image:{index}:{digest of the value}", remote and inline images are for the host to upload.
std::vector<Json> codex_collect_attachments(std::string_view thread_id, std::string_view message_id,
                                            const std::vector<Json>& values);

// (role, text) of a record that makes a conversational turn: some text that is not blank, or an
// attachment. An event's text is taken from the record, not copied: a caller done with a record of
// tens of megabytes moves it in.
std::optional<std::pair<std::string, std::string>> codex_event_turn(Json record);
std::optional<std::pair<std::string, std::string>> codex_response_turn(const Json& record);

// The message the incremental reader makes of the record at line `ordinal`: identified by the session,
// the ordinal and the content, so reading the same lines again gives the same identities. None when
// its content is blank.
std::optional<ImportedMessage> build_codex_ordinal_message(CodexMessage message, std::uint64_t ordinal,
                                                std::string_view session_id, const Json& timestamp);

// --- Whole rollouts -------------------------------------------------------------------------------

// The conversation of one rollout: the events, the images their response items carry, and the
// response items no event stands for (as scaffolding where the rollout has events). Streamed: memory
// follows the messages kept, not the file.
SessionResult<ImportedSession> parse_codex_rollout(const SessionIo& io, const std::string& path);

// The rollouts below the Codex home's sessions and archived_sessions folders whose working folder is
// the project (every project's with "", "*" or "__all__"), delegated and sub-agent rollouts left out,
// a compressed rollout only when it has no plain twin; newest first.
SessionResult<std::vector<DiscoveredSession>> discover_codex_sessions(const SessionIo& io, std::string_view project,
                                                                      const std::optional<std::string>& session_id);

// --- Reading a growing rollout a batch at a time ---------------------------------------------------

// Where the previous batch ended and what the file looked like then.
struct CodexIncrementalCursor : SessionReadPosition {
    // Empty: worked out again from the file.
    std::string title;
    // The reading mode: response items (true) or events (false).
    bool response_items = false;
};

// The messages of one batch and the position after it.
struct CodexIncrementalBatch : SessionReadPosition {
    ImportedSession session;
    // Why reading started again from the beginning; none when it resumed or had no cursor.
    std::optional<std::string> reset_reason;
    bool response_items = false;
    bool reached_end = false;
    // Complete lines of this batch that were no JSON object, passed over.
    std::uint64_t skipped_lines = 0;

    // The cursor that continues after this batch.
    CodexIncrementalCursor cursor() const;
};

// The checkpoint's name of a reading mode, and back ("response" or "event"; none for anything else).
std::string_view codex_parser_mode(bool response_items);
std::optional<bool> codex_response_items_mode(std::string_view parser_mode);

// The identity of the file: "btime:{nanoseconds}" where the file system records a birth time, else
// "{device}:{inode}". Stays while the file grows; another file at the path has another.
std::string codex_source_identity(const FileInfo& info);

// Up to `batch_size` messages after the cursor's position (from the start without a cursor, or when the
// file is no longer the one the cursor describes, saying why). A last line without a line feed is left
// for the next call; lines appended after the call began are not read.
SessionResult<CodexIncrementalBatch> read_codex_incremental(const SessionIo& io, const std::string& path,
                                                            const std::optional<CodexIncrementalCursor>& cursor,
                                                            std::uint64_t batch_size);

}  // namespace tolv::sessions
