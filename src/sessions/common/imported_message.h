// `ImportedMessage`: one message of an imported session. Its JSON form is an object with the members
// "role", "content", "timestamp" and, when the reader gave one, "metadata", in that order. While a
// session is inside the importers a message may also be marked as scaffold (prompt scaffolding the
// application injected; "_scaffold": true in the JSON form); the finishing step drops or unmarks
// those.
//
// A session may hold a million of these, so a message keeps its texts as plain strings and its
// metadata as compact JSON text rather than as a tree (the text is what a request body carries), the
// short texts beside the content each behind one pointer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"
#include "sessions/common/compact_text.h"

namespace tolv {
class FileSystem;
}

namespace tolv::sessions {

struct ImportedMessage {
    std::string role;
    std::string content;
    // Already in the one timestamp form (normalize_json_timestamp); none stands for null.
    CompactText timestamp;
    // The compact JSON text of the metadata value; empty when the message has none.
    CompactText metadata;
    bool scaffold = false;

    bool operator==(const ImportedMessage&) const = default;
    bool has_metadata() const { return !metadata.empty(); }
    // The metadata value (null when there is none).
    Json metadata_json() const;
    void set_metadata(const Json& value);
};

// The JSON form described above; found by the JSON library, so `Json(messages)` gives the array.
void to_json(Json& json, const ImportedMessage& message);

// Appends the compact JSON text of the message: byte for byte the text of its JSON form.
void append_message_json(std::string& out, const ImportedMessage& message);
// The size in bytes of that text.
std::size_t message_json_bytes(const ImportedMessage& message);
// Hands that text to `sink` in pieces, in order: a long message is never held whole as text.
void message_json_pieces(const ImportedMessage& message, const std::function<void(std::string_view)>& sink);

// The texts of messages written one at a time into a request body whose length goes out first: each
// message is measured once (`measure`, for every message before any is written) and `append` writes a
// long one into room made from the size measured, as `append_message_json` would after measuring it
// again: a long text measured on both passes is escaped four times over, not twice.
class MessageJsonTexts {
public:
    explicit MessageJsonTexts(std::span<const ImportedMessage> messages)
        : m_messages(messages), m_sizes(messages.size(), 0) {}
    // The bytes of message `index`'s text.
    std::size_t measure(std::size_t index);
    // Appends message `index`'s text.
    void append(std::string& out, std::size_t index) const;

private:
    std::span<const ImportedMessage> m_messages;
    // The bytes of each message measured; 0 (no text is empty) for one that was not.
    std::vector<std::size_t> m_sizes;
};

// The one timestamp form of every message: a number (of any magnitude) or a numeric text becomes the
// civil UTC text of its whole second; any other text is kept trimmed; blank texts and every other
// value give null.
Json normalize_json_timestamp(const Json& value);
std::optional<std::string> normalize_timestamp_text(const Json& value);
// The same for a value that is a text.
std::optional<std::string> normalize_timestamp_string(std::string_view text);

ImportedMessage build_message(std::string_view role, std::string_view content, const Json& timestamp);
ImportedMessage build_message(std::string_view role, std::string_view content, const Json& timestamp,
                              const Json& metadata);
// The same with the content taken over rather than copied: one message may hold tens of megabytes.
ImportedMessage build_message_taking(std::string_view role, std::string&& content, const Json& timestamp);
ImportedMessage build_message_taking(std::string_view role, std::string&& content, const Json& timestamp,
                                     const Json& metadata);

// Reserves room for the messages of a whole file once `read_bytes` of its `total_bytes` gave those
// held: as many again for the rest, read as densely, and a quarter more. Room is only address space
// until used; none is reserved when the estimate cannot be had.
void reserve_messages_for_rest(std::vector<ImportedMessage>& messages, std::uint64_t read_bytes,
                               std::uint64_t total_bytes);
// Reserves room for as many messages as the file at `path` can hold, none of its records that gives a
// message being shorter than `least_record_bytes`: up front, so a session of many short records never
// holds the old and the new array at once as it grows (room untouched costs address space only).
void reserve_messages_for_file(std::vector<ImportedMessage>& messages, const FileSystem& fs, const std::string& path,
                               std::uint64_t least_record_bytes);

// Removes, in place and keeping the order of the rest, every message marked as scaffold.
void drop_scaffold_messages(std::vector<ImportedMessage>& messages);

// The instant of a time value: a date-time text (trimmed), or a number of unknown unit by its
// magnitude; none for anything else.
std::optional<double> json_time_seconds(const Json& value);
// The instant of a date-time text (trimmed); none when blank or not a date-time.
std::optional<double> text_time_seconds(std::string_view text);

// The earliest and the latest instant the messages' timestamps give, and how many messages gave one
// (found in one pass: a long session holds a hundred thousand).
struct MessageTimeSpan {
    double earliest = 0;
    double latest = 0;
    std::size_t count = 0;
};
MessageTimeSpan message_time_span(std::span<const ImportedMessage> messages);

// Whether some message has the role `role`.
bool has_message_role(std::span<const ImportedMessage> messages, std::string_view role);

}  // namespace tolv::sessions
