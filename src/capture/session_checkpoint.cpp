#include "capture/session_checkpoint.h"

#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "core/output/unicode_text.h"

namespace tolv {

std::optional<std::size_t> session_checkpoint_field_from_name(std::string_view key) {
    for (std::size_t index = 0; index < kSessionCheckpointFieldNames.size(); ++index) {
        if (kSessionCheckpointFieldNames[index] == key) {
            return index;
        }
    }
    return std::nullopt;
}

SessionCheckpointLease::SessionCheckpointLease(std::filesystem::path lock_path, std::string token)
    : m_lock_path(std::move(lock_path)), m_token(std::move(token)) {}

SessionCheckpointLease::SessionCheckpointLease(SessionCheckpointLease&& other) noexcept
    : m_lock_path(std::move(other.m_lock_path)), m_token(std::move(other.m_token)), m_held(other.m_held) {
    other.m_held = false;
}

SessionCheckpointLease& SessionCheckpointLease::operator=(SessionCheckpointLease&& other) noexcept {
    if (this != &other) {
        release_session_checkpoint_lease(*this);
        m_lock_path = std::move(other.m_lock_path);
        m_token = std::move(other.m_token);
        m_held = other.m_held;
        other.m_held = false;
    }
    return *this;
}

SessionCheckpointLease::~SessionCheckpointLease() {
    release_session_checkpoint_lease(*this);
}

bool session_checkpoint_lease_still_owned(const SessionCheckpointLease& lease) {
    std::ifstream file(lease.lock_path(), std::ios::binary);
    if (!file) {
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad() || !is_valid_utf8(text)) {
        return false;
    }
    const auto words = split_white_space(text);
    return !words.empty() && words.front() == lease.token();
}

void release_session_checkpoint_lease(SessionCheckpointLease& lease) noexcept {
    if (!lease.m_held) {
        return;
    }
    lease.m_held = false;
    try {
        if (session_checkpoint_lease_still_owned(lease)) {
            std::error_code ignored;
            std::filesystem::remove(lease.m_lock_path, ignored);
        }
    } catch (...) {
        // Clean-up must not replace the error that may be on its way; a lock left behind goes stale.
    }
    lease.m_lock_path.clear();
    lease.m_token.clear();
}

}  // namespace tolv
