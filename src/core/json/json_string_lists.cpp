// Values picked out of JSON arrays: the string elements, one key of each item, and any value as one
// line of text.
#include "core/json/json_string_lists.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "core/json/json_read.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// Elements that are not strings are skipped without a trace, so results built on this can be
// shorter than the input and their indexes need not match it. Each view points into the string
// held by the element itself, with no copy made.
template <class Visit>
void for_each_string(std::span<const Json> elements, Visit visit) {
    for (const auto& element : elements) {
        if (element.is_string()) {
            visit(std::string_view(element.get_ref<const std::string&>()));
        }
    }
}

}  // namespace

// Copies the strings, so the result may outlive the elements, unlike that of
// `collect_json_str_refs`.
std::vector<std::string> collect_json_strings(std::span<const Json> elements) {
    std::vector<std::string> texts;
    for_each_string(elements, [&](std::string_view text) { texts.emplace_back(text); });
    return texts;
}

// The views borrow from the elements: they hold only while the JSON values live and are not
// changed.
std::vector<std::string_view> collect_json_str_refs(std::span<const Json> elements) {
    std::vector<std::string_view> texts;
    for_each_string(elements, [&](std::string_view text) { texts.push_back(text); });
    return texts;
}

std::vector<std::string_view> collect_str_items(std::span<const Json> elements) {
    return collect_json_str_refs(elements);
}

// All strings of `first` come before those of `second`, and duplicates are kept.
std::vector<std::string> collect_strings_flat(std::span<const Json> first, std::span<const Json> second) {
    std::vector<std::string> texts = collect_json_strings(first);
    for_each_string(second, [&](std::string_view text) { texts.emplace_back(text); });
    return texts;
}

std::vector<std::string> collect_trimmed_json_strings(std::span<const Json> elements) {
    std::vector<std::string> texts;
    for (const auto text : collect_trimmed_json_str_refs(elements)) {
        texts.emplace_back(text);
    }
    return texts;
}

std::vector<std::string_view> collect_trimmed_json_str_refs(std::span<const Json> elements) {
    std::vector<std::string_view> texts;
    for_each_string(elements, [&](std::string_view text) {
        const auto trimmed = trim_white_space(text);
        if (!trimmed.empty()) {
            texts.push_back(trimmed);
        }
    });
    return texts;
}

// Blankness only decides whether a string is kept: a kept one is copied whole, with the white
// space around it, where the trimmed collectors cut that off.
std::vector<std::string> collect_nonblank_json_strings(std::span<const Json> elements) {
    std::vector<std::string> texts;
    for_each_string(elements, [&](std::string_view text) {
        if (!is_blank(text)) {
            texts.emplace_back(text);
        }
    });
    return texts;
}

std::string joined_tags(const Json& object) {
    std::string joined;
    for (const auto& tag : collect_nonblank_json_strings(json_optional_array(object, "tags"))) {
        // An empty `joined` marks the first tag, which works because blank tags were dropped
        // before: the tags "a", " ", 3, "b" give "a, b".
        if (!joined.empty()) {
            joined += ", ";
        }
        joined += tag;
    }
    return joined;
}

std::vector<std::string_view> strip_label_prefixes(std::span<const Json> first, std::span<const Json> second) {
    std::vector<std::string_view> labels;
    auto strip = [&](std::string_view text) {
        constexpr std::string_view prefix = "label_";
        // The prefix is taken off once and only at the start: "label_label_x" becomes "label_x",
        // and "label_" alone stays in the list as an empty view.
        labels.push_back(text.starts_with(prefix) ? text.substr(prefix.size()) : text);
    };
    for_each_string(first, strip);
    for_each_string(second, strip);
    return labels;
}

// The indent of -1 keeps everything on one line, and `false` leaves non-ASCII characters as UTF-8.
// With `replace`, invalid bytes become U+FFFD; the library's default handler would throw on them.
std::string compact_json_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// The compact JSON text of the string `text`, quotes included, handed to `sink` in pieces.
template <class Sink>
void write_json_string_pieces(std::string_view text, Sink&& sink) {
    // Text that is not valid UTF-8 goes through the library, which replaces the bad bytes and adds
    // the quotes itself. That piece views a temporary, so a sink must use or copy it before
    // returning.
    if (!is_valid_utf8(text)) {
        sink(std::string_view(compact_json_text(Json(std::string(text)))));
        return;
    }
    sink("\"");
    escape_json_text(text, sink);
    sink("\"");
}

}  // namespace

// `text` must not view into `out`, because appending a piece can move the buffer while later
// pieces are still being read from it.
void append_json_string(std::string& out, std::string_view text) {
    write_json_string_pieces(text, [&](std::string_view piece) { out.append(piece); });
}

// Runs the same writer as `append_json_string`, so the size agrees with what that appends, both
// quotes counted: ab takes 4 bytes.
std::size_t json_string_bytes(std::string_view text) {
    std::size_t size = 0;
    write_json_string_pieces(text, [&](std::string_view piece) { size += piece.size(); });
    return size;
}

void json_string_pieces(std::string_view text, const std::function<void(std::string_view)>& sink) {
    write_json_string_pieces(text, sink);
}

// A string comes back bare, without quotes or escapes, so the string "5" and the number 5 give the
// same text.
std::string json_value_to_text(const Json& value) {
    return value.is_string() ? value.get<std::string>() : compact_json_text(value);
}

// Gives one text for each element, whatever its type, so indexes match the input.
std::vector<std::string> collect_json_value_texts(std::span<const Json> elements) {
    std::vector<std::string> texts;
    texts.reserve(elements.size());
    for (const auto& element : elements) {
        texts.push_back(json_value_to_text(element));
    }
    return texts;
}

std::vector<std::string> collect_entity_ids(std::span<const Json> items) {
    std::vector<std::string> ids;
    for (const auto& item : items) {
        if (const Json* entity = json_member(item, "entity")) {
            if (const auto id = json_member_text(*entity, "id")) {
                ids.emplace_back(*id);
            }
        }
    }
    return ids;
}

// An empty name is kept here, whereas `collect_key_fields` drops empty keys.
std::vector<std::string_view> collect_skill_names(std::span<const Json> items) {
    std::vector<std::string_view> names;
    for (const auto& item : items) {
        if (const auto name = json_member_text(item, "skill_name")) {
            names.push_back(*name);
        }
    }
    return names;
}

std::vector<std::string> collect_key_fields(std::span<const Json> items) {
    std::vector<std::string> keys;
    for (const auto& item : items) {
        if (const auto key = json_member_text(item, "key"); key && !key->empty()) {
            keys.emplace_back(*key);
        }
    }
    return keys;
}

std::vector<std::string_view> collect_case_measurements(std::span<const Json> cases) {
    std::vector<std::string_view> measurements;
    for (const auto& item : cases) {
        if (const auto measurement = json_member_text(item, "measurement")) {
            measurements.push_back(*measurement);
        }
    }
    return measurements;
}

std::vector<std::string> collect_item_names(std::span<const Json> elements) {
    std::vector<std::string> names;
    for (const auto& element : elements) {
        const Json* chosen = &element;
        if (!element.is_string()) {
            chosen = json_member(element, "name");
            if (chosen == nullptr) {
                // "id" is a fallback for a missing "name" only: an item whose "name" is a number
                // gives nothing, even if its "id" is a string.
                chosen = json_member(element, "id");
            }
        }
        if (chosen != nullptr && chosen->is_string()) {
            names.push_back(chosen->get<std::string>());
        }
    }
    return names;
}

std::uint64_t sum_linked_counts(std::span<const Json> items) {
    std::uint64_t total = 0;
    for (const auto& item : items) {
        const Json* count = json_member(item, "linked_count");
        // True for signed and unsigned integers alike, so a count written as 2.0 is passed over.
        if (count == nullptr || !count->is_number_integer()) {
            continue;
        }
        // Stays 0 for a negative count, which therefore never lowers the total.
        std::uint64_t value = 0;
        if (count->is_number_unsigned()) {
            value = count->get<std::uint64_t>();
        } else if (const auto signed_value = count->get<std::int64_t>(); signed_value > 0) {
            value = static_cast<std::uint64_t>(signed_value);
        }
        // Compares with the room left, since adding first could wrap around. With `total` 1 below
        // the maximum and `value` 3, 3 > 1 holds and the sum stops at the maximum, where it then
        // stays.
        total = value > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                          : total + value;
    }
    return total;
}

}  // namespace tolv
