// The keys that the reader of a session checkpoint file recognises, in its field order.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tolv {

inline constexpr std::array<std::string_view, 20> kSessionCheckpointFieldNames = {
    "version",
    "parser_version",
    "parser_mode",
    "source",
    "session_id",
    "sink_id",
    "space_id",
    "source_path_digest",
    "committed_offset",
    "line_ordinal",
    "session_meta_digest",
    "anchor_digest",
    "source_identity",
    "head_digest",
    "head_len",
    "observed_file_len",
    "remote_message_count",
    "remote_initialized",
    "content_dedup_migration",
    "replaying_history",
};

// The field index (0-19) a key names, or nothing for a key to skip.
std::optional<std::size_t> session_checkpoint_field_from_name(std::string_view key);

}  // namespace tolv
