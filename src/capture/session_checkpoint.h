// Session checkpoints: how far one agent session has been pushed into its thread on one server, kept
// as one JSON file per key; the file's strict reader and its exact writer. Where the files live and
// the lease a holder takes before it reads or replaces one are the store's (checkpoint_store.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/output/json_output.h"
#include "sessions/common/read_position.h"

namespace tolv {

// Which checkpoint: application, session, destination (`compute_destination_identity`), session file
// and Space. Any difference names another checkpoint.
struct SessionCheckpointKey {
    std::string source;
    std::string session_id;
    std::string sink_id;
    // The session file's path as the caller gave it; only its digest is stored.
    std::string source_path;
    std::optional<std::string> space_id;
};

// The record: the incremental reader's position (its members are the file's keys committed_offset
// to observed_file_len), then the rest of the file's keys in their order.
struct SessionCheckpoint : sessions::SessionReadPosition {
    std::uint32_t version = 1;
    std::uint32_t parser_version = 0;
    // The reader's mode by name (`codex_parser_mode`).
    std::string parser_mode;
    std::string source;
    std::string session_id;
    std::string sink_id;
    std::optional<std::string> space_id;
    std::string source_path_digest;
    std::optional<std::int64_t> remote_message_count;
    bool remote_initialized = false;
    bool content_dedup_migration = false;
    bool replaying_history = false;

    bool operator==(const SessionCheckpoint&) const = default;
};

// The record of a file's bytes: one object (or an array of the values in key order), unknown keys
// skipped, a key given twice, a missing required key, a value of another type or out of range
// refused. Throws `Error` with the reason and where it was found.
SessionCheckpoint parse_session_checkpoint(std::string_view bytes);
// The file's text: the object in two-blank pretty layout, every key in order, no final line feed.
// Throws `Error` when a text is not UTF-8.
std::string serialize_session_checkpoint(const SessionCheckpoint& checkpoint);
SessionCheckpoint new_session_checkpoint(const SessionCheckpointKey& key, std::uint32_t parser_version);
// Whether a loaded record may be resumed for `key`: same format and reader version, same key, and a
// position that the reader has filled in.
bool checkpoint_is_compatible(const SessionCheckpoint& checkpoint, const SessionCheckpointKey& key,
                              std::uint32_t parser_version);
// How the strict readers of our state files name what they found: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string", "sequence" or "map".
std::string json_value_kind(const Json& value);
// " at line L column C" of the last byte of a JSON text that is not white space.
std::string json_end_position(std::string_view text);
// SHA-256 of the path's text as given (no normalisation), 64 lower-case hex digits.
std::string digest_source_path(std::string_view path);

// The keys that the reader of a session checkpoint file recognises, in its field order.
extern const std::array<std::string_view, 20> kSessionCheckpointFieldNames;

// The field index (0-19) a key names, or nothing for a key to skip.
std::optional<std::size_t> session_checkpoint_field_from_name(std::string_view key);

}  // namespace tolv
