#include <nlohmann/json.hpp>
#include <ostream>

#include "commands/memories/evolves_apply_command.h"
#include "commands/memories/evolves_request.h"
#include "commands/memories/memories.h"
#include "core/api/api_client.h"
#include "core/error.h"
#include "core/json/json_read.h"
#include "core/output/terminal_text.h"
#include "core/streams.h"

namespace tolv {
namespace {

constexpr unsigned kRevisionTimeoutSeconds = 30;

bool member_is(const Json& value, std::string_view key, bool expected) {
    const Json* member = json_member(value, key);
    return member != nullptr && member->is_boolean() && member->get<bool>() == expected;
}

void print_preview(const cli::MemEvolvesReviseArgs& args, const Json& reply, Streams& io) {
    const auto plan_id = json_member_text(reply, "plan_id");
    if (!plan_id) {
        throw Error("server returned a revision plan without plan_id");
    }
    io.out << "Memory history correction preview (no changes made)\n";
    io.out << "  decision: " << sanitize_for_terminal(wire_decision(args.decision)) << '\n';
    for (const Json& memory : json_optional_array(reply, "memories")) {
        const std::string id = json_str_or_empty(memory, "id");
        const std::string title(json_member_text(memory, "title").value_or("Untitled"));
        const char* current = member_is(memory, "is_latest", true) ? " (current)" : "";
        io.out << "  - " << sanitize_for_terminal(id) << "  " << sanitize_for_terminal(title) << current << '\n';
    }
    io.out << "\nApply this exact plan:\n";
    io.out << "  " << sanitize_for_terminal(evolves_apply_command(args, *plan_id)) << '\n';
}

void print_applied(const cli::MemEvolvesReviseArgs& args, const Json& reply, Streams& io) {
    const char* label = member_is(reply, "already_applied", true) ? "Replayed" : "Applied";
    const std::string decision(json_member_text(reply, "decision").value_or(wire_decision(args.decision)));
    const char* labels_preserved = member_is(reply, "labels_preserved", false) ? "no" : "yes";
    io.out << label << " Memory history correction.\n";
    io.out << "  decision: " << sanitize_for_terminal(decision) << '\n';
    io.out << "  memories preserved: yes; labels preserved: " << labels_preserved << '\n';
}

}  // namespace

void memories_evolves_revise(const cli::MemEvolvesReviseArgs& args, const ApiClient& client, bool json, Streams& io) {
    const Json reply = args.plan_id ? client.post_json("/memories/evolves/revision/apply",
                                                       evolves_apply_body(args, *args.plan_id), kRevisionTimeoutSeconds)
                                    : client.post_json("/memories/evolves/revision/preview",
                                                       evolves_revision_body(args), kRevisionTimeoutSeconds);
    if (json) {
        print_json(io, reply);
    } else if (args.plan_id) {
        print_applied(args, reply, io);
    } else {
        print_preview(args, reply, io);
    }
}

}  // namespace tolv
