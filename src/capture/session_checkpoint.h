// Session checkpoints: the keys of a checkpoint file, and the lease that one holder takes on a
// checkpoint before it reads or replaces it.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tolv {

// The keys that the reader of a session checkpoint file recognises, in its field order.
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

// The taken lease of one session checkpoint: the lock file `{digest}.lock` beside the checkpoint,
// whose first word is the holder's token. The lease is taken by session capture; this guard owns it
// and, when it is dropped, deletes the lock file only while the file still names this holder, so a
// holder whose stale lease was taken over never deletes the new holder's lock.

class SessionCheckpointLease {
public:
    SessionCheckpointLease(std::filesystem::path lock_path, std::string token);
    SessionCheckpointLease(const SessionCheckpointLease&) = delete;
    SessionCheckpointLease& operator=(const SessionCheckpointLease&) = delete;
    SessionCheckpointLease(SessionCheckpointLease&& other) noexcept;
    SessionCheckpointLease& operator=(SessionCheckpointLease&& other) noexcept;
    // Releases the lease (`release_session_checkpoint_lease`).
    ~SessionCheckpointLease();

    const std::filesystem::path& lock_path() const { return m_lock_path; }
    const std::string& token() const { return m_token; }
    // False once released or moved from.
    bool held() const { return m_held; }

private:
    friend void release_session_checkpoint_lease(SessionCheckpointLease& lease) noexcept;

    std::filesystem::path m_lock_path;
    std::string m_token;
    bool m_held = true;
};

// Whether the lock file's first word (words separated by Unicode white space) is still this lease's
// token. A missing or unreadable file, one that is not UTF-8, or one without a word gives false.
bool session_checkpoint_lease_still_owned(const SessionCheckpointLease& lease);

// Deletes the lock file when it still names this lease's holder and leaves it alone otherwise.
// Never fails: it runs during clean-up, when another error may be on its way. Runs once; the
// guard's destructor calls it.
void release_session_checkpoint_lease(SessionCheckpointLease& lease) noexcept;

}  // namespace tolv
