#include "capture/session_checkpoint.h"

#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "capture/checkpoint_store.h"
#include "capture/record_fields.h"
#include "core/error.h"
#include "core/hash/sha256.h"
#include "core/json/bounded_json.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

constexpr std::size_t kFieldCount = kSessionCheckpointFieldNames.size();

// The fields a file may leave out (they came later); the others are required.
constexpr bool field_is_optional(std::size_t index) {
    return index == 6 || (index >= 12 && index <= 14) || index >= 16;
}

// Each field of the record by its index, read strictly.
void read_field(const RecordFields& fields, SessionCheckpoint& r, std::size_t index, const Json& value) {
    constexpr std::uint64_t u32 = std::numeric_limits<std::uint32_t>::max();
    constexpr std::uint64_t u64 = std::numeric_limits<std::uint64_t>::max();
    switch (index) {
    case 0: r.version = static_cast<std::uint32_t>(fields.unsigned_value(index, value, "u32", u32)); break;
    case 1: r.parser_version = static_cast<std::uint32_t>(fields.unsigned_value(index, value, "u32", u32)); break;
    case 2: r.parser_mode = fields.text(index, value); break;
    case 3: r.source = fields.text(index, value); break;
    case 4: r.session_id = fields.text(index, value); break;
    case 5: r.sink_id = fields.text(index, value); break;
    case 6: r.space_id = fields.optional_text(index, value); break;
    case 7: r.source_path_digest = fields.text(index, value); break;
    case 8: r.committed_offset = fields.unsigned_value(index, value, "u64", u64); break;
    case 9: r.line_ordinal = fields.unsigned_value(index, value, "u64", u64); break;
    case 10: r.session_meta_digest = fields.text(index, value); break;
    case 11: r.anchor_digest = fields.text(index, value); break;
    case 12: r.source_identity = fields.text(index, value); break;
    case 13: r.head_digest = fields.text(index, value); break;
    case 14: r.head_len = fields.unsigned_value(index, value, "u64", u64); break;
    case 15: r.observed_file_len = fields.unsigned_value(index, value, "u64", u64); break;
    case 16:
        r.remote_message_count =
            value.is_null() ? std::nullopt : std::optional<std::int64_t>(fields.signed_value(index, value));
        break;
    case 17: r.remote_initialized = fields.flag(index, value); break;
    case 18: r.content_dedup_migration = fields.flag(index, value); break;
    default: r.replaying_history = fields.flag(index, value); break;
    }
}

[[noreturn]] void invalid_length(std::size_t length, std::string_view text) {
    throw Error("invalid length " + std::to_string(length) + ", expected struct SessionCheckpoint with 20 elements" +
                json_end_position(text));
}

}  // namespace

SessionCheckpoint parse_session_checkpoint(std::string_view bytes) {
    Json members = Json::array();
    const Json root = parse_outside_json(bytes, members);
    SessionCheckpoint record;
    const RecordFields fields(kSessionCheckpointFieldNames, bytes);
    const auto read = [&](std::size_t index, const Json& value) { read_field(fields, record, index, value); };
    if (root.is_array()) {
        if (root.size() > kFieldCount) {
            invalid_length(root.size(), bytes);
        }
        for (std::size_t index = 0; index < kFieldCount; ++index) {
            if (index < root.size()) {
                read(index, root[index]);
            } else if (!field_is_optional(index) || index == 6) {
                invalid_length(index, bytes);
            }
        }
        return record;
    }
    if (!root.is_object()) {
        throw Error("invalid type: " + json_value_kind(root) + ", expected struct SessionCheckpoint" + json_end_position(bytes));
    }
    fields.read_members(members, read, field_is_optional);
    return record;
}

std::string serialize_session_checkpoint(const SessionCheckpoint& c) {
    Json object = Json::object();
    object["version"] = c.version;
    object["parser_version"] = c.parser_version;
    object["parser_mode"] = c.parser_mode;
    object["source"] = c.source;
    object["session_id"] = c.session_id;
    object["sink_id"] = c.sink_id;
    object["space_id"] = c.space_id ? Json(*c.space_id) : Json(nullptr);
    object["source_path_digest"] = c.source_path_digest;
    object["committed_offset"] = c.committed_offset;
    object["line_ordinal"] = c.line_ordinal;
    object["session_meta_digest"] = c.session_meta_digest;
    object["anchor_digest"] = c.anchor_digest;
    object["source_identity"] = c.source_identity;
    object["head_digest"] = c.head_digest;
    object["head_len"] = c.head_len;
    object["observed_file_len"] = c.observed_file_len;
    object["remote_message_count"] = c.remote_message_count ? Json(*c.remote_message_count) : Json(nullptr);
    object["remote_initialized"] = c.remote_initialized;
    object["content_dedup_migration"] = c.content_dedup_migration;
    object["replaying_history"] = c.replaying_history;
    try {
        return object.dump(2);
    } catch (const Json::exception& error) {
        throw Error(error.what());
    }
}

SessionCheckpoint new_session_checkpoint(const SessionCheckpointKey& key, std::uint32_t parser_version) {
    SessionCheckpoint record;
    record.version = 1;
    record.parser_version = parser_version;
    record.source = key.source;
    record.session_id = key.session_id;
    record.sink_id = key.sink_id;
    record.space_id = key.space_id;
    record.source_path_digest = digest_source_path(key.source_path);
    return record;
}

bool checkpoint_is_compatible(const SessionCheckpoint& c, const SessionCheckpointKey& key,
                              std::uint32_t parser_version) {
    return c.version == 1 && c.parser_version == parser_version && c.source == key.source &&
           c.session_id == key.session_id && c.sink_id == key.sink_id && c.space_id == key.space_id &&
           c.source_path_digest == digest_source_path(key.source_path) && !c.parser_mode.empty() &&
           !c.session_meta_digest.empty() && !c.anchor_digest.empty() && !c.source_identity.empty() &&
           !c.head_digest.empty() && c.head_len != 0 && (!c.remote_initialized || c.remote_message_count.has_value());
}

// "at line L column C" of the last byte of the value: where a reader that walks the text finds out
// that the object or array it just closed lacks something.
std::string json_end_position(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' || text[end - 1] == '\n')) {
        --end;
    }
    std::size_t line = 1;
    std::size_t column = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string json_value_kind(const Json& value) {
    if (value.is_null()) {
        return "null";
    }
    if (value.is_boolean()) {
        return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    }
    if (value.is_number_float()) {
        return "floating point `" + value.dump() + "`";
    }
    if (value.is_number()) {
        return "integer `" + value.dump() + "`";
    }
    if (value.is_string()) {
        return "string";
    }
    return value.is_array() ? "sequence" : "map";
}

std::string digest_source_path(std::string_view path) {
    // A path that is not UTF-8 is hashed as the text it shows as, so two spellings of one broken name
    // still agree with each other.
    std::string text;
    text.reserve(path.size());
    for (std::size_t pos = 0; pos < path.size();) {
        const Utf8Step step = decode_utf8_at(path, pos);
        if (step.valid) {
            text.append(path.substr(pos, step.length));
        } else {
            append_utf8(text, kReplacementChar);
        }
        pos += step.length;
    }
    return sha256_hex(text);
}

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

SessionCheckpointLease::SessionCheckpointLease(std::filesystem::path checkpoint_path, std::filesystem::path lock_path,
                                               std::string token, std::uint64_t device, std::uint64_t inode)
    : m_checkpoint_path(std::move(checkpoint_path)),
      m_lock_path(std::move(lock_path)),
      m_token(std::move(token)),
      m_device(device),
      m_inode(inode) {}

SessionCheckpointLease::SessionCheckpointLease(SessionCheckpointLease&& other) noexcept
    : m_checkpoint_path(std::move(other.m_checkpoint_path)),
      m_lock_path(std::move(other.m_lock_path)),
      m_token(std::move(other.m_token)),
      m_device(other.m_device),
      m_inode(other.m_inode),
      m_held(other.m_held) {
    other.m_held = false;
}

SessionCheckpointLease& SessionCheckpointLease::operator=(SessionCheckpointLease&& other) noexcept {
    if (this != &other) {
        release_session_checkpoint_lease(*this);
        m_checkpoint_path = std::move(other.m_checkpoint_path);
        m_lock_path = std::move(other.m_lock_path);
        m_token = std::move(other.m_token);
        m_device = other.m_device;
        m_inode = other.m_inode;
        m_held = other.m_held;
        other.m_held = false;
    }
    return *this;
}

SessionCheckpointLease::~SessionCheckpointLease() {
    release_session_checkpoint_lease(*this);
}

bool session_checkpoint_lease_is_owned(const SessionCheckpointLease& lease) {
    std::ifstream file(lease.lock_path(), std::ios::binary);
    if (!file) {
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return !file.bad() && lease_text_names(text, lease.token());
}

void release_session_checkpoint_lease(SessionCheckpointLease& lease) noexcept {
    if (!lease.m_held) {
        return;
    }
    lease.m_held = false;
    try {
        if (session_checkpoint_lease_is_owned(lease)) {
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
