// Lines and labels formatted from JSON items and local values for the handlers' reports.
#include "core/json/formatted_lines.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/json/json_read.h"
#include "core/output/quoted_literal.h"
#include "core/output/unicode_text.h"

namespace tolv {

std::vector<std::string> collect_failed_source_labels(const Json& object) {
    std::vector<std::string> labels;
    if (!object.is_object()) {
        return labels;
    }
    for (const auto& [key, value] : object.items()) {
        // A missing "status" reads as an empty optional, which differs from "failed", so such a
        // member is passed over like one with another status.
        if (!value.is_object() || json_member_text(value, "status") != std::optional<std::string_view>("failed")) {
            continue;
        }
        const auto reason = json_member_text(value, "reason");
        if (reason && !is_blank(*reason)) {
            labels.push_back(key + " (" + std::string(*reason) + ")");
        } else {
            labels.push_back(key);
        }
    }
    return labels;
}

std::vector<std::string> format_type_counts(std::span<const Json> elements, std::size_t max_lines) {
    std::vector<std::string> lines;
    // The cap bounds the reserve and the loop alike: 5 elements with `max_lines` 3 give 3 lines,
    // and a limit of 0 gives none.
    const auto count = std::min(elements.size(), max_lines);
    lines.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& element = elements[i];
        // {"type":"page","count":3} gives "page (3)"; an element with neither member still gets
        // its line, " (0)" with the leading blank.
        lines.push_back(std::string(json_member_text(element, "type").value_or("")) + " (" +
                        std::to_string(json_member_i64(element, "count").value_or(0)) + ")");
    }
    return lines;
}

std::vector<std::string> join_each_with_blank(std::span<const std::vector<std::string_view>> lists) {
    std::vector<std::string> joined;
    joined.reserve(lists.size());
    for (const auto& list : lists) {
        std::string line;
        for (std::size_t i = 0; i < list.size(); ++i) {
            // The blank goes before each item but the first. An empty inner list gives an empty
            // line, so the result stays index for index with `lists`.
            if (i > 0) {
                line += ' ';
            }
            line += list[i];
        }
        joined.push_back(std::move(line));
    }
    return joined;
}

std::vector<std::string> collect_space_display_names(std::span<const std::string> space_ids,
                                                     const std::map<std::string, std::string>* names_by_id) {
    std::vector<std::string> names;
    names.reserve(space_ids.size());
    for (const auto& id : space_ids) {
        // A name that is found is shown as it stands, even when empty or padded; the quoting below
        // is for IDs.
        if (names_by_id != nullptr) {
            if (const auto found = names_by_id->find(id); found != names_by_id->end()) {
                names.push_back(found->second);
                continue;
            }
        }
        // " ab" trims to "ab" and so differs from itself: it is quoted, which makes the blank
        // visible.
        if (!id.empty() && trim_white_space(id) == id) {
            names.push_back(id);
        } else {
            names.push_back(quote_text_literal(id));
        }
    }
    return names;
}

void push_hex_bytes(std::string& out, std::span<const std::uint8_t> bytes, std::size_t max_bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto count = std::min(bytes.size(), max_bytes);
    for (std::size_t i = 0; i < count; ++i) {
        // High four bits first: 0xA7 gives 10 and 7, hence "a7". The bytes are unsigned, so both
        // indexes stay within 0 to 15.
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0x0F];
    }
}

}  // namespace tolv
