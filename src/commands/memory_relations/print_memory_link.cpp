/*
 * Writes a link as one to three lines, passing each text taken from the relation through
 * sanitize_for_terminal before it reaches the stream.
 */
#include "commands/memory_relations/print_memory_link.h"

#include <nlohmann/json.hpp>
#include <ostream>

#include "core/json/json_read.h"
#include "core/output/terminal_text.h"
#include "core/streams.h"

namespace tolv {

void print_memory_link(const Streams& io, const Json& relation) {
    // The three fields are joined first and sanitized as one string: ids a and b with the type
    // refines give "Memory Link: a --refines--> b".
    io.out << "Memory Link: "
           << sanitize_for_terminal(json_str_or_empty(relation, "source_memory_id") + " --" +
                                    json_str_or_empty(relation, "relation_type") + "--> " +
                                    json_str_or_empty(relation, "target_memory_id"))
           << '\n';
    const std::string reason = json_str_or_empty(relation, "reason");
    if (!reason.empty()) {
        io.out << "  " << sanitize_for_terminal(reason) << '\n';
    }
    if (const auto id = json_member_text(relation, "id")) {
        io.out << "  relation id: " << sanitize_for_terminal(*id) << '\n';
    }
}

}  // namespace tolv
