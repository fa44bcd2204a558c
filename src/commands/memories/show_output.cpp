/*
 * Shows one memory, as a JSON object or as a block of text. Both functions read the fields
 * straight from the reply through the same helpers and fill a missing one with a default, so a
 * sparse reply still gives a complete result. They share no state. In the text form, strings from
 * the reply pass through sanitize_for_terminal before they are written, while the JSON form keeps
 * them as they came.
 */
#include "commands/memories/show_output.h"

#include <nlohmann/json.hpp>
#include <ostream>

#include "commands/memories/memory_render.h"
#include "core/json/json_read.h"
#include "core/output/color.h"
#include "core/output/style.h"
#include "core/output/terminal_text.h"
#include "core/streams.h"

namespace tolv {

Json memory_show_json(const Json& memory, std::string_view id_arg) {
    Json labels = Json::array();
    for (const auto name : memory_label_names(memory)) {
        labels.push_back(std::string(name));
    }
    // A pointer into the memory, null when the key is missing; the value is copied into the output
    // below.
    const Json* label_ids = json_member(memory, "label_ids");
    const auto created_at = memory_created_at(memory);

    Json output = Json::object();
    // Falls back to the id the user gave, so the output names a memory even when the reply has no
    // id.
    output["id"] = std::string(json_member_text(memory, "id").value_or(id_arg));
    output["title"] = json_str_or_empty(memory, "title");
    output["content"] = json_str_or_empty(memory, "content");
    output["importance"] = json_member_f64(memory, "importance").value_or(0.0);
    output["unit_type"] = std::string(memory_unit_type(memory));
    output["source"] = json_str_or_empty(memory, "source");
    output["created_at"] = created_at ? Json(std::string(*created_at)) : Json();
    output["labels"] = std::move(labels);
    output["label_ids"] = label_ids == nullptr ? Json::array() : *label_ids;
    output["space_id"] = std::string(json_member_text(memory, "space_id").value_or("default"));
    return output;
}

void print_memory_show_text(Streams& io, const Json& memory, std::string_view id_arg) {
    const std::string_view title = json_member_text(memory, "title").value_or("");
    const std::string_view unit_type = memory_unit_type(memory);
    const auto labels = memory_label_names(memory);

    // Sanitized first and painted after, so the styling that paint adds does not itself go through
    // the sanitizer.
    io.out << '\n'
           << paint(io, sanitize_for_terminal(title.empty() ? "Untitled" : title), TextStyle{{}, {}, {}, Bold}) << '\n';
    io.out << "ID: " << sanitize_for_terminal(json_member_text(memory, "id").value_or(id_arg)) << '\n';
    io.out << "Importance: " << paint_importance(io, json_member_f64(memory, "importance").value_or(0.0))
           << "  Source: " << sanitize_for_terminal(json_member_text(memory, "source").value_or("")) << '\n';
    // "fact" is the default type, so the line appears only when it tells something more.
    if (unit_type != "fact") {
        io.out << "Type: " << sanitize_for_terminal(unit_type) << '\n';
    }
    if (!labels.empty()) {
        std::string joined;
        // The separator depends on the index, not on the text so far, so an empty label keeps its
        // place: "a", "", "b" gives "a, , b".
        for (std::size_t index = 0; index < labels.size(); ++index) {
            if (index > 0) {
                joined += ", ";
            }
            joined += labels[index];
        }
        io.out << "Labels: " << sanitize_for_terminal(joined) << '\n';
    }
    io.out << "Date: " << sanitize_for_terminal(memory_date_text(memory_created_at(memory))) << '\n';
    io.out << '\n' << sanitize_for_terminal(json_member_text(memory, "content").value_or("")) << "\n\n";
}

}  // namespace tolv
