// `memories evolves revise`: previews a correction of one EVOLVES history relationship and prints the
// command that applies exactly that plan; with --apply-plan applies it.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "commands/memories/memories.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/output/quoted_literal.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// The decision as the server spells it: every "-" written "_" (keep-both-linked -> keep_both_linked).
std::string wire_decision(std::string_view decision) {
    std::string wire(decision);
    std::replace(wire.begin(), wire.end(), '-', '_');
    return wire;
}

Json text_or_null(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

// {"memory_ids", "decision", "authoritative_memory_id", "keep_both_relation", "reason"}, every key always
// present (null for an absent option), the ids as typed; with a plan id to apply, "plan_id" last,
// trimmed of white space at both ends.
Json revision_body(const cli::MemEvolvesReviseArgs& args) {
    Json body = Json::object();
    body["memory_ids"] = args.memory_ids;
    body["decision"] = wire_decision(args.decision);
    body["authoritative_memory_id"] = text_or_null(args.authoritative);
    body["keep_both_relation"] = text_or_null(args.relation);
    body["reason"] = text_or_null(args.reason);
    if (args.plan_id) {
        body["plan_id"] = std::string(trim_white_space(*args.plan_id));
    }
    return body;
}

// "tolv memories evolves revise {id1} {id2} --decision {decision}[ --authoritative X][ --relation X]
// [ --reason 'X'] --apply-plan {plan_id}": the options as typed (the decision with its hyphens), each
// word quoted for a POSIX shell when it is not plain; the reason always in single quotes.
std::string apply_command(const cli::MemEvolvesReviseArgs& args, std::string_view plan_id) {
    std::string line = "tolv memories evolves revise";
    for (const auto& id : args.memory_ids) {
        line += ' ' + shell_word(id);
    }
    line += " --decision " + shell_word(args.decision);
    if (args.authoritative) {
        line += " --authoritative " + shell_word(*args.authoritative);
    }
    if (args.relation) {
        line += " --relation " + shell_word(*args.relation);
    }
    if (args.reason) {
        line += " --reason " + quote_command_argument(*args.reason);
    }
    line += " --apply-plan " + shell_word(plan_id);
    return line;
}

bool member_is(const Json& value, std::string_view key, bool expected) {
    const Json* member = json_member(value, key);
    return member != nullptr && member->is_boolean() && member->get<bool>() == expected;
}

// One memory of a preview.
struct PlannedMemory {
    std::string id;     // "" when not a text
    std::string title;  // "Untitled" when not a text
    bool current = false;
};

// The plan of a preview. A plan without a plan id cannot be applied, so it is refused.
struct RevisionPlan {
    std::string plan_id;
    std::vector<PlannedMemory> memories;
};

RevisionPlan read_plan(const Json& reply) {
    const auto plan_id = json_member_text(reply, "plan_id");
    if (!plan_id) {
        throw Error("server returned a revision plan without plan_id");
    }
    RevisionPlan plan{std::string(*plan_id), {}};
    for (const Json& memory : json_optional_array(reply, "memories")) {
        plan.memories.push_back({json_str_or_empty(memory, "id"),
                                 std::string(json_member_text(memory, "title").value_or("Untitled")),
                                 member_is(memory, "is_latest", true)});
    }
    return plan;
}

void print_revision_preview(TextOut& out, const cli::MemEvolvesReviseArgs& args, const RevisionPlan& plan) {
    out << "Memory history correction preview (no changes made)\n";
    out << "  decision: " << wire_decision(args.decision) << '\n';
    for (const auto& memory : plan.memories) {
        out << "  - " << memory.id << "  " << memory.title << (memory.current ? " (current)" : "") << '\n';
    }
    out << "\nApply this exact plan:\n";
    out << "  " << apply_command(args, plan.plan_id) << '\n';
}

void print_applied(TextOut& out, const cli::MemEvolvesReviseArgs& args, const Json& reply) {
    const char* label = member_is(reply, "already_applied", true) ? "Replayed" : "Applied";
    const std::string decision(json_member_text(reply, "decision").value_or(wire_decision(args.decision)));
    const char* labels_preserved = member_is(reply, "labels_preserved", false) ? "no" : "yes";
    out << label << " Memory history correction.\n";
    out << "  decision: " << decision << '\n';
    out << "  memories preserved: yes; labels preserved: " << labels_preserved << '\n';
}

}  // namespace

void memories_evolves_revise(const cli::MemEvolvesReviseArgs& args, Context& context) {
    const char* path = args.plan_id ? "/memories/evolves/revision/apply" : "/memories/evolves/revision/preview";
    // A preview only shows what it read.
    const Json reply = context.client().post_json(path, revision_body(args), timeouts::kStandardSeconds,
                                                  args.plan_id ? ReplyRead::Result : ReplyRead::Any);
    context.emit([&] { return reply; },
                 [&](TextOut& out) {
                     if (args.plan_id) {
                         print_applied(out, args, reply);
                     } else {
                         print_revision_preview(out, args, read_plan(reply));
                     }
                 });
}

}  // namespace tolv
