#include "sessions/common/imported_message.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <new>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/decimal.h"
#include "core/file_system.h"
#include "core/json/json_string_lists.h"
#include "core/json/shaped_json.h"
#include "core/memory_reserve.h"
#include "core/output/ascii_case.h"
#include "core/output/unicode_text.h"
#include "sessions/common/session_times.h"

namespace tolv::sessions {
namespace {

// A decimal floating-point text in full: an optional sign, digits with an optional fraction (or a
// fraction alone), an optional exponent; or inf, infinity, nan in any letter case.
bool is_float_text(std::string_view text) {
    std::string_view unsigned_text = text;
    if (!unsigned_text.empty() && (unsigned_text.front() == '+' || unsigned_text.front() == '-')) {
        unsigned_text.remove_prefix(1);
    }
    if (equals_ignoring_ascii_case(unsigned_text, "inf") || equals_ignoring_ascii_case(unsigned_text, "infinity") ||
        equals_ignoring_ascii_case(unsigned_text, "nan")) {
        return true;
    }
    return is_decimal_number_text(text);
}

std::optional<double> read_float_text(std::string_view text) {
    if (!is_float_text(text)) {
        return std::nullopt;
    }
    // strtod reads every accepted form, overflow to infinity and underflow to zero included; the C
    // locale is never changed by this program.
    const std::string owned(text);
    return std::strtod(owned.c_str(), nullptr);
}

std::optional<double> json_number(const Json& value) {
    if (value.is_number()) {
        return value.get<double>();
    }
    return std::nullopt;
}

}  // namespace

Json ImportedMessage::metadata_json() const {
    return metadata.empty() ? Json() : parse_json_text(metadata);
}

void ImportedMessage::set_metadata(const Json& value) {
    metadata = compact_json_text(value);
}

void to_json(Json& json, const ImportedMessage& message) {
    json = Json::object();
    // Members with a constant key are copied, values and all, when the object grows.
    json.get_ref<Json::object_t&>().reserve(5);
    json["role"] = message.role;
    json["content"] = message.content;
    json["timestamp"] = message.timestamp ? Json(std::string(*message.timestamp)) : Json();
    if (message.has_metadata()) {
        json["metadata"] = message.metadata_json();
    }
    if (message.scaffold) {
        json["_scaffold"] = true;
    }
}

namespace {

// A message whose content is this long or longer has its room made before it is written; so has one
// whose text was measured at this length or more.
constexpr std::size_t kLongMessageBytes = std::size_t{1} << 20;

// The compact JSON text of a message, handed to `to` in pieces: `to.text(piece)` takes text as it
// stands, `to.string(value)` a JSON string to write with its quotes. The one layout the writer, its
// measure and its pieces follow.
template <class To>
void write_message_json(const ImportedMessage& message, To& to) {
    to.text(R"({"role":)");
    to.string(message.role);
    to.text(R"(,"content":)");
    to.string(message.content);
    to.text(R"(,"timestamp":)");
    if (message.timestamp) {
        to.string(*message.timestamp);
    } else {
        to.text("null");
    }
    if (message.has_metadata()) {
        to.text(R"(,"metadata":)");
        to.text(*message.metadata);
    }
    if (message.scaffold) {
        to.text(R"(,"_scaffold":true)");
    }
    to.text("}");
}

struct AppendPieces {
    std::string& out;
    void text(std::string_view piece) { out += piece; }
    void string(std::string_view value) { append_json_string(out, value); }
};

struct CountPieces {
    std::size_t bytes = 0;
    void text(std::string_view piece) { bytes += piece.size(); }
    void string(std::string_view value) { bytes += json_string_bytes(value); }
};

struct SinkPieces {
    const std::function<void(std::string_view)>& sink;
    void text(std::string_view piece) { sink(piece); }
    void string(std::string_view value) { json_string_pieces(value, sink); }
};

// Room for a long message is made once, `bytes` being its text's size: grown by doubling as it was
// written, a message of tens of megabytes was held nearly twice over.
void append_into_room(std::string& out, const ImportedMessage& message, std::size_t bytes) {
    out.reserve(out.size() + bytes);
    AppendPieces append{out};
    write_message_json(message, append);
}

}  // namespace

void append_message_json(std::string& out, const ImportedMessage& message) {
    if (message.content.size() >= kLongMessageBytes) {
        append_into_room(out, message, message_json_bytes(message));
        return;
    }
    AppendPieces append{out};
    write_message_json(message, append);
}

std::size_t message_json_bytes(const ImportedMessage& message) {
    CountPieces count;
    write_message_json(message, count);
    return count.bytes;
}

void message_json_pieces(const ImportedMessage& message, const std::function<void(std::string_view)>& sink) {
    SinkPieces pieces{sink};
    write_message_json(message, pieces);
}

std::size_t MessageJsonTexts::measure(std::size_t index) {
    return m_sizes[index] = message_json_bytes(m_messages[index]);
}

void MessageJsonTexts::append(std::string& out, std::size_t index) const {
    if (const std::size_t bytes = m_sizes[index]; bytes >= kLongMessageBytes) {
        append_into_room(out, m_messages[index], bytes);
        return;
    }
    append_message_json(out, m_messages[index]);
}

std::optional<std::string> normalize_timestamp_string(std::string_view text) {
    const std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    const std::optional<double> number = read_float_text(trimmed);
    if (!number) {
        return std::string(trimmed);
    }
    return format_epoch_seconds(epoch_seconds_from_number(*number));
}

std::optional<std::string> normalize_timestamp_text(const Json& value) {
    if (value.is_string()) {
        return normalize_timestamp_string(value.get_ref<const std::string&>());
    }
    const std::optional<double> number = json_number(value);
    if (!number) {
        return std::nullopt;
    }
    return format_epoch_seconds(epoch_seconds_from_number(*number));
}

Json normalize_json_timestamp(const Json& value) {
    auto text = normalize_timestamp_text(value);
    return text ? Json(std::move(*text)) : Json();
}

ImportedMessage build_message_taking(std::string_view role, std::string&& content, const Json& timestamp) {
    ImportedMessage message;
    message.role = role;
    message.content = std::move(content);
    message.timestamp = normalize_timestamp_text(timestamp);
    return message;
}

ImportedMessage build_message_taking(std::string_view role, std::string&& content, const Json& timestamp,
                                     const Json& metadata) {
    ImportedMessage message = build_message_taking(role, std::move(content), timestamp);
    message.set_metadata(metadata);
    return message;
}

ImportedMessage build_message(std::string_view role, std::string_view content, const Json& timestamp) {
    return build_message_taking(role, std::string(content), timestamp);
}

ImportedMessage build_message(std::string_view role, std::string_view content, const Json& timestamp,
                              const Json& metadata) {
    return build_message_taking(role, std::string(content), timestamp, metadata);
}

void drop_scaffold_messages(std::vector<ImportedMessage>& messages) {
    std::erase_if(messages, [](const ImportedMessage& message) { return message.scaffold; });
}

std::optional<double> text_time_seconds(std::string_view text) {
    const std::string_view trimmed = trim_white_space(text);
    return trimmed.empty() ? std::nullopt : parse_timestamp_seconds(trimmed);
}

std::optional<double> json_time_seconds(const Json& value) {
    if (value.is_string()) {
        return text_time_seconds(value.get_ref<const std::string&>());
    }
    if (value.is_number()) {
        return epoch_seconds_from_number(value.get<double>());
    }
    return std::nullopt;
}

namespace {

// Room for `count` messages; none when the system will not give the address space (they grow as they
// come instead).
void reserve_room(std::vector<ImportedMessage>& messages, std::uint64_t count) {
    try {
        const WishedAllocation wish;
        messages.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, messages.max_size())));
    } catch (const std::bad_alloc&) {
        return;
    } catch (const std::length_error&) {
        return;
    }
#if defined(MADV_HUGEPAGE)
    // Filled front to back, the room costs a page fault per page; large pages cut that to a few
    // hundredths where the system grants them on request (and cost at most one large page unused).
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(messages.data());
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t last = (begin + messages.capacity() * sizeof(ImportedMessage)) / page * page;
    if (last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#endif
}

}  // namespace

void reserve_messages_for_rest(std::vector<ImportedMessage>& messages, std::uint64_t read_bytes,
                               std::uint64_t total_bytes) {
    // A bound on the estimate, whatever the first bytes were like: at most one message for this many
    // bytes of file (a message kept is rarely written shorter), a few times the file in address space.
    constexpr std::uint64_t kLeastMessageBytes = 64;
    if (messages.empty() || read_bytes == 0 || total_bytes <= read_bytes) {
        return;
    }
    const double expected = static_cast<double>(messages.size()) * static_cast<double>(total_bytes) /
                            static_cast<double>(read_bytes) * 1.25;
    const double bound = static_cast<double>(total_bytes / kLeastMessageBytes);
    reserve_room(messages, static_cast<std::uint64_t>(std::min(expected, bound)));
}

void reserve_messages_for_file(std::vector<ImportedMessage>& messages, const FileSystem& fs, const std::string& path,
                               std::uint64_t least_record_bytes) {
    std::uint64_t size = 0;
    try {
        size = fs.info_following(path).size;
    } catch (const FileError&) {
        return;
    }
    reserve_room(messages, size / least_record_bytes + 1);
}

MessageTimeSpan message_time_span(std::span<const ImportedMessage> messages) {
    MessageTimeSpan span;
    for (const ImportedMessage& message : messages) {
        if (!message.timestamp) {
            continue;
        }
        const auto parsed = text_time_seconds(*message.timestamp);
        if (!parsed) {
            continue;
        }
        if (span.count == 0 || *parsed < span.earliest) {
            span.earliest = *parsed;
        }
        if (span.count == 0 || !(*parsed < span.latest)) {
            span.latest = *parsed;
        }
        ++span.count;
    }
    return span;
}

bool has_message_role(std::span<const ImportedMessage> messages, std::string_view role) {
    return std::any_of(messages.begin(), messages.end(),
                       [&](const ImportedMessage& message) { return message.role == role; });
}

}  // namespace tolv::sessions
