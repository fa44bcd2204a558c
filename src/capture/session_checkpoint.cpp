/*
 * Turns the bytes of a session checkpoint into a record and back, and decides whether a loaded
 * record may be resumed. One table, `kFields`, drives both directions: each entry's member pointer
 * selects the `read_value` or `value_json` overload for its type. Parsing takes an object through
 * `RecordFields::read_members`, or an array by position, and both paths end in `read_field`. A new
 * record copies the key and the path's digest, and `checkpoint_is_compatible` later compares the
 * same values. The two JSON naming helpers serve the error messages, here and in `RecordFields`.
 */
#include "capture/session_checkpoint.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <variant>

#include "capture/record_fields.h"
#include "core/error.h"
#include "core/hash/sha256.h"
#include "core/json/bounded_json.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// Where a field may be left out. A field that came later reads as its default when a file lacks it;
// a nullable one reads as null when an object lacks it, but the array form must hold it.
enum class Presence : std::uint8_t { Required, Nullable, Defaulted };

// The member a field is stored in; its type is the field's kind in the file.
using FieldMember =
    std::variant<std::uint32_t SessionCheckpoint::*, std::uint64_t SessionCheckpoint::*, std::string SessionCheckpoint::*,
                 std::optional<std::string> SessionCheckpoint::*, std::optional<std::int64_t> SessionCheckpoint::*,
                 bool SessionCheckpoint::*>;

// One key of the file and where its value lives. A member of a type that `FieldMember` does not
// list needs a new alternative there and a `read_value` overload; `value_json` is a template and
// adapts by itself.
struct CheckpointField {
    std::string_view name;
    FieldMember member;
    Presence presence;
};

// The file's keys in their order. The reader, the writer and the list of names all come from here,
// so a field cannot be read into one member and written from another.
constexpr std::array<CheckpointField, 20> kFields = {{
    {"version", &SessionCheckpoint::version, Presence::Required},
    {"parser_version", &SessionCheckpoint::parser_version, Presence::Required},
    {"parser_mode", &SessionCheckpoint::parser_mode, Presence::Required},
    {"source", &SessionCheckpoint::source, Presence::Required},
    {"session_id", &SessionCheckpoint::session_id, Presence::Required},
    {"sink_id", &SessionCheckpoint::sink_id, Presence::Required},
    {"space_id", &SessionCheckpoint::space_id, Presence::Nullable},
    {"source_path_digest", &SessionCheckpoint::source_path_digest, Presence::Required},
    {"committed_offset", &SessionCheckpoint::committed_offset, Presence::Required},
    {"line_ordinal", &SessionCheckpoint::line_ordinal, Presence::Required},
    {"session_meta_digest", &SessionCheckpoint::session_meta_digest, Presence::Required},
    {"anchor_digest", &SessionCheckpoint::anchor_digest, Presence::Required},
    {"source_identity", &SessionCheckpoint::source_identity, Presence::Defaulted},
    {"head_digest", &SessionCheckpoint::head_digest, Presence::Defaulted},
    {"head_len", &SessionCheckpoint::head_len, Presence::Defaulted},
    {"observed_file_len", &SessionCheckpoint::observed_file_len, Presence::Required},
    {"remote_message_count", &SessionCheckpoint::remote_message_count, Presence::Defaulted},
    {"remote_initialized", &SessionCheckpoint::remote_initialized, Presence::Defaulted},
    {"content_dedup_migration", &SessionCheckpoint::content_dedup_migration, Presence::Defaulted},
    {"replaying_history", &SessionCheckpoint::replaying_history, Presence::Defaulted},
}};

// The message in `invalid_length` spells out 20 as text, so it has to be changed by hand when a
// field is added.
constexpr std::size_t kFieldCount = kFields.size();

constexpr std::array<std::string_view, kFieldCount> field_names() {
    std::array<std::string_view, kFieldCount> names{};
    for (std::size_t index = 0; index < kFieldCount; ++index) {
        names[index] = kFields[index].name;
    }
    return names;
}

// In an object, nullable and defaulted fields are treated alike: a missing one leaves the member
// as the fresh record had it, so an absent `space_id` reads like an explicit null.
bool may_leave_out_of_object(std::size_t index) {
    return kFields[index].presence != Presence::Required;
}

// Each kind read strictly.
void read_value(const RecordFields& fields, std::size_t index, const Json& value, std::uint32_t& out) {
    // The cast loses nothing, because `unsigned_value` has already refused anything above the
    // 32-bit maximum.
    out = static_cast<std::uint32_t>(
        fields.unsigned_value(index, value, "u32", std::numeric_limits<std::uint32_t>::max()));
}
void read_value(const RecordFields& fields, std::size_t index, const Json& value, std::uint64_t& out) {
    out = fields.unsigned_value(index, value, "u64", std::numeric_limits<std::uint64_t>::max());
}
void read_value(const RecordFields& fields, std::size_t index, const Json& value, std::string& out) {
    out = fields.text(index, value);
}
void read_value(const RecordFields& fields, std::size_t index, const Json& value, std::optional<std::string>& out) {
    out = fields.optional_text(index, value);
}
void read_value(const RecordFields& fields, std::size_t index, const Json& value, std::optional<std::int64_t>& out) {
    out = value.is_null() ? std::nullopt : std::optional<std::int64_t>(fields.signed_value(index, value));
}
void read_value(const RecordFields& fields, std::size_t index, const Json& value, bool& out) {
    out = fields.flag(index, value);
}

// The generic lambda is compiled once per alternative of `FieldMember`, so `record.*member` has
// the member's exact type and overload resolution picks the matching strict reader.
void read_field(const RecordFields& fields, SessionCheckpoint& record, std::size_t index, const Json& value) {
    std::visit([&](auto member) { read_value(fields, index, value, record.*member); }, kFields[index].member);
}

template <typename T>
Json value_json(const T& value) {
    return Json(value);
}
// Chosen over the general template for optionals because it is more specialised. An empty optional
// is written as null, so its key still appears in the file.
template <typename T>
Json value_json(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

[[noreturn]] void invalid_length(std::size_t length, std::string_view text) {
    throw Error("invalid length " + std::to_string(length) + ", expected struct SessionCheckpoint with 20 elements" +
                json_end_position(text));
}

}  // namespace

SessionCheckpoint parse_session_checkpoint(std::string_view bytes) {
    Json members = Json::array();
    // The parse gives two results: `root` tells the shape and supplies the array form, while
    // `members` supplies the object form with its pairs in the order read, so that a repeated key
    // can be refused.
    const Json root = parse_outside_json(bytes, members);
    SessionCheckpoint record;
    const RecordFields fields(kSessionCheckpointFieldNames, bytes);
    const auto read = [&](std::size_t index, const Json& value) { read_field(fields, record, index, value); };
    if (root.is_array()) {
        if (root.size() > kFieldCount) {
            invalid_length(root.size(), bytes);
        }
        // A short array is accepted when all the fields it lacks are defaulted: 16 values pass, as
        // indexes 16 to 19 may be left out. With 12 values, indexes 12 to 14 are skipped and index
        // 15, `observed_file_len`, is required, so the error says length 15, the first index that
        // could not be filled.
        for (std::size_t index = 0; index < kFieldCount; ++index) {
            if (index < root.size()) {
                read(index, root[index]);
            } else if (kFields[index].presence != Presence::Defaulted) {
                invalid_length(index, bytes);
            }
        }
        return record;
    }
    if (!root.is_object()) {
        throw Error("invalid type: " + json_value_kind(root) + ", expected struct SessionCheckpoint" + json_end_position(bytes));
    }
    fields.read_members(members, read, may_leave_out_of_object);
    return record;
}

std::string serialize_session_checkpoint(const SessionCheckpoint& c) {
    Json object = Json::object();
    for (const CheckpointField& field : kFields) {
        object[std::string(field.name)] = std::visit([&](auto member) { return value_json(c.*member); }, field.member);
    }
    // `dump` throws on a string that is not UTF-8; the library's exception becomes an `Error`, so
    // callers have one type to catch.
    try {
        return object.dump(2);
    } catch (const Json::exception& error) {
        throw Error(error.what());
    }
}

// `parser_mode` stays empty here, so `checkpoint_is_compatible` refuses the record until the
// reader's position and mode have been filled in.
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

// Parsing is more lenient than this test: a file may lack `head_digest` or `head_len`, yet a
// record where one is empty or zero is not resumed. A record marked `remote_initialized` must also
// carry a message count, and a count of 0 will do. The path is hashed only once the fields
// compared before it agree.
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
    // Must come before `is_number`, which is true for floats as well. Numbers and booleans are
    // quoted in the message, but a string's content is not.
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

// The result is stored in records and compared on resuming, so hashing the path differently would
// make existing checkpoints incompatible.
std::string digest_source_path(std::string_view path) {
    // A path that is not UTF-8 is hashed as the text it shows as, so two spellings of one broken name
    // still agree with each other.
    return sha256_hex(lossy_utf8(path));
}

// The header's `extern` declaration gives this constant external linkage, which `constexpr` alone
// would not. Its order is that of `kFields`, so one index is valid in both.
constexpr std::array<std::string_view, 20> kSessionCheckpointFieldNames = field_names();

// The match is exact, case included: "space_id" gives 6, "Space_id" gives nothing.
std::optional<std::size_t> session_checkpoint_field_from_name(std::string_view key) {
    for (std::size_t index = 0; index < kSessionCheckpointFieldNames.size(); ++index) {
        if (kSessionCheckpointFieldNames[index] == key) {
            return index;
        }
    }
    return std::nullopt;
}

}  // namespace tolv
