// String lists from JSON arrays: the string elements, other elements skipped without a message.
// Views point into the caller's JSON, which must outlive them. Trimming removes Unicode white space.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

std::vector<std::string> collect_json_strings(std::span<const Json> elements);
std::vector<std::string_view> collect_json_str_refs(std::span<const Json> elements);
// For an optional array (see `json_optional_array`).
std::vector<std::string_view> collect_str_items(std::span<const Json> elements);
// The string elements of one array, or of two read one after the other.
std::vector<std::string> collect_strings_flat(std::span<const Json> first, std::span<const Json> second = {});
// Each string element trimmed; blank ones dropped.
std::vector<std::string> collect_trimmed_json_strings(std::span<const Json> elements);
std::vector<std::string_view> collect_trimmed_json_str_refs(std::span<const Json> elements);
// String elements that are not blank, untrimmed.
std::vector<std::string> collect_nonblank_json_strings(std::span<const Json> elements);
// The object's "tags" for display: the string elements that are not blank, untrimmed, joined by ", ".
std::string joined_tags(const Json& object);
// String elements of one array (or two, one after the other), each without a leading "label_".
std::vector<std::string_view> strip_label_prefixes(std::span<const Json> first, std::span<const Json> second = {});
// Every element as text: a string as itself, anything else as its compact JSON text.
std::vector<std::string> collect_json_value_texts(std::span<const Json> elements);

// Any JSON value as one line of text, for messages and table cells.

// The compact JSON text of any value, a string with its quotes ("\"a\"", "[1,2]").
std::string compact_json_text(const Json& value);
// A JSON string as its own characters (no quotes, no escapes); any other value as its compact JSON
// text ("null", "true", "0.5", "[1,\"a\"]").
std::string json_value_to_text(const Json& value);

// The JSON escape of `text` as the compact writer makes it, without the quotes: the quote, the
// backslash and the controls escaped, everything else (UTF-8 included) as it is. `sink` takes the
// pieces in order.
template <class Sink>
void escape_json_text(std::string_view text, Sink&& sink) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\') {
            continue;
        }
        sink(text.substr(run, i - run));
        run = i + 1;
        switch (byte) {
            case '"': sink("\\\""); break;
            case '\\': sink("\\\\"); break;
            case '\b': sink("\\b"); break;
            case '\f': sink("\\f"); break;
            case '\n': sink("\\n"); break;
            case '\r': sink("\\r"); break;
            case '\t': sink("\\t"); break;
            default: {
                const char escape[6] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
                sink(std::string_view(escape, 6));
            }
        }
    }
    sink(text.substr(run));
}

// Appends the compact JSON text of the string `text`, quotes included: the same bytes as
// compact_json_text of a JSON string holding it (ill-formed UTF-8 replaced as that replaces it).
void append_json_string(std::string& out, std::string_view text);
// The bytes `append_json_string` appends for `text`.
std::size_t json_string_bytes(std::string_view text);
// The same text handed to `sink` in pieces, in order, for a reader that needs no copy of it.
void json_string_pieces(std::string_view text, const std::function<void(std::string_view)>& sink);

// Projections of one key over lists of JSON items from the server's replies. Views point into the
// caller's items, which must outlive them.

// "entity"."id" of each item when it is a string.
std::vector<std::string> collect_entity_ids(std::span<const Json> items);
// "skill_name" of each item when it is a string.
std::vector<std::string_view> collect_skill_names(std::span<const Json> items);
// "key" of each item when it is a non-empty string (not trimmed).
std::vector<std::string> collect_key_fields(std::span<const Json> items);
// "measurement" of each case when it is a string.
std::vector<std::string_view> collect_case_measurements(std::span<const Json> cases);
// The element when it is a string; else its "name" when that key exists; else its "id" when that
// key exists; the chosen value must be a string or the element is skipped.
std::vector<std::string> collect_item_names(std::span<const Json> elements);
// The sum of "linked_count" over the items where it is a non-negative integer (saturating).
std::uint64_t sum_linked_counts(std::span<const Json> items);

}  // namespace tolv
