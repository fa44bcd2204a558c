/*
 * Reports a refusal in one of two forms and then throws, so a caller needs no return after it.
 */
#include "commands/memories/lifecycle_refusal.h"

#include <nlohmann/json.hpp>
#include <ostream>

#include "core/error.h"
#include "core/output/json_output.h"
#include "core/streams.h"

namespace tolv {

void refuse_memory_command(Streams& io, bool json, std::string_view code, std::string_view label,
                           std::string_view message) {
    if (json) {
        Json object = Json::object();
        object["error"] = code;
        object["message"] = message;
        print_json(io, object);
    } else {
        io.err << label << ": " << message << '\n';
    }
    // Both branches must reach this throw: returning from a [[noreturn]] function is undefined
    // behaviour.
    throw Exit{1};
}

}  // namespace tolv
