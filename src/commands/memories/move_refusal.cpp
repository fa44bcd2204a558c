/*
 * Reports a refused input in the form the output mode calls for, then ends the run by exception.
 * refuse_blank_id builds on print_refusal and returns only when the id is not blank.
 */
#include "commands/memories/move_refusal.h"

#include <nlohmann/json.hpp>
#include <ostream>

#include "core/error.h"
#include "core/output/json_output.h"
#include "core/output/terminal_text.h"
#include "core/output/unicode_text.h"
#include "core/streams.h"

namespace tolv {

void print_refusal(Streams& io, bool json, const Refusal& refusal) {
    if (json) {
        Json object = Json::object();
        object["error"] = refusal.code;
        object["message"] = refusal.message;
        print_json(io, object);
    } else {
        io.err << refusal.title << ": " << sanitize_for_terminal(refusal.message) << '\n';
    }
    // Thrown after both branches, so neither output mode can return to the caller.
    throw Exit{1};
}

void refuse_blank_id(Streams& io, bool json, std::string_view id, std::string_view value_name) {
    if (is_blank(id)) {
        print_refusal(io, json,
                      {"Invalid Input", "invalid_input", "Provide a nonblank " + std::string(value_name) + "."});
    }
}

}  // namespace tolv
