// What a write prints when the server's reply is the whole report (rules and agent identities).
#pragma once

#include <string>
#include <string_view>

#include "core/context.h"
#include "core/json/json_read.h"

namespace tolv {

// The reply's "id" when it is a string, else `fallback_id`.
inline std::string written_id(const Json& reply, const std::string& fallback_id) {
    return std::string(json_member_text(reply, "id").value_or(fallback_id));
}

// With --json the reply itself, else "{action}: {id}" (the id as `written_id` gives it).
inline void print_written(Context& context, std::string_view action, const Json& reply,
                          const std::string& fallback_id) {
    context.emit([&]() -> const Json& { return reply; },
                 [&](TextOut& out) { out << action << ": " << written_id(reply, fallback_id) << '\n'; });
}

}  // namespace tolv
