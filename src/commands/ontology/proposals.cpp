// The curator's review queue: `ontology proposals`, `accept`, `dismiss` and `curator`.
#include <nlohmann/json.hpp>

#include "commands/ontology/ontology.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_document.h"
#include "core/json/json_read.h"
#include "core/output/quoted_literal.h"
#include "core/output/table.h"
#include "core/output/text_out.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// Rationales longer than this many characters are cut to three fewer and "..." added.
constexpr std::size_t kRationaleWidth = 60;

const TextStyle kDimProposal{{}, {}, {}, Dimmed};

// The one-line change a proposal makes, by its kind.
std::string describe_proposal_change(const Json& proposal) {
    // Without a kind there is no telling which members matter, so the change is left empty.
    const auto kind = json_member_text(proposal, "kind");
    if (!kind) {
        return "";
    }
    // Both keys are read up front because several kinds share them; a member that is absent
    // becomes an empty text.
    const std::string type_key = json_str_or_empty(proposal, "typeKey");
    const std::string target_key = json_str_or_empty(proposal, "targetKey");
    if (*kind == "add_type") {
        return "+ " + type_key;
    }
    // An alias is added to the target, not to `typeKey`: target `protein` with alias `prot` reads
    // "protein += prot".
    if (*kind == "add_alias") {
        return target_key + " += " + json_str_or_empty(proposal, "alias");
    }
    if (*kind == "merge_type") {
        return type_key + " -> " + target_key;
    }
    // A retired type may name a successor. With type `assay` the text is "retire assay", and with
    // target `experiment` as well it is "retire assay -> experiment".
    if (*kind == "deprecate_type") {
        return target_key.empty() ? "retire " + type_key : "retire " + type_key + " -> " + target_key;
    }
    // A kind with no wording here is shown by its own name, so a new one from the server still
    // fills the cell.
    return std::string(*kind);
}

// The entities a proposal would move; a sum past the 64-bit range stays at its bound.
std::int64_t implied_retype_total(const Json& proposal) {
    std::int64_t total = 0;
    for (const Json& retype : json_optional_array(proposal, "impliedRetypes")) {
        const std::int64_t count = json_member_i64(retype, "entityCount").value_or(0);
        // The builtin returns true when the sum does not fit, having stored the wrapped value in
        // `total`, which must then be replaced. Only two numbers of the same sign can overflow, so
        // the sign of `count` tells which bound was passed: INT64_MAX - 1 plus 5 becomes
        // INT64_MAX.
        if (__builtin_add_overflow(total, count, &total)) {
            total = count > 0 ? INT64_MAX : INT64_MIN;
        }
    }
    return total;
}

// Length is measured in characters through `char_count` and `first_chars`, not in bytes, so the
// cut follows the same count as the test. A text of 60 characters is returned whole; one of 61
// keeps its first 57 and gains "...", which makes 60 again.
std::string rationale_cell_text(const std::string& rationale) {
    if (char_count(rationale) <= kRationaleWidth) {
        return rationale;
    }
    return std::string(first_chars(rationale, kRationaleWidth - 3)) + "...";
}

// Open proposals become table rows, while decided ones are only counted. The decided line stands
// outside the branch, so it can follow the "No open proposals." text too.
void print_proposals(TextOut& out, const JsonView& reply) {
    const auto proposals = reply.elements("proposals");
    if (proposals.empty()) {
        out << "No open proposals.\n"
            << "Queue a review of your graph's type drift with: tolv ontology curator\n";
    } else {
        Table table = new_table(out, {"ID", "KIND", "CHANGE", "RETYPES", "RATIONALE"});
        // The callback refers to `proposals` and builds one proposal at a time, so a long queue is
        // never held as a whole. The table has to be printed while that list is still in scope.
        table.set_rows([&](const auto& add) {
            for_each_json_element(proposals, [&](const Json& proposal) {
                // Totals below 1, negative ones included, are shown as "-" in the RETYPES column.
                const std::int64_t retypes = implied_retype_total(proposal);
                add({
                    dim_cell(json_str_or_empty(proposal, "id")),
                    plain_cell(json_str_or_empty(proposal, "kind")),
                    plain_cell(describe_proposal_change(proposal)),
                    plain_cell(retypes < 1 ? "-" : std::to_string(retypes) + " entities"),
                    dim_cell(rationale_cell_text(json_str_or_empty(proposal, "rationale"))),
                });
            });
        });
        out << table << '\n'
            << "Accept: tolv ontology accept <id> \u00B7 Dismiss: tolv ontology dismiss <id>\n";
    }
    if (const std::size_t decided = reply.elements("decided").count(); decided > 0) {
        out << styled("(" + std::to_string(decided) + " decided)", kDimProposal) << '\n';
    }
}

// The integer at /ontology/effective/revision of an accept reply.
std::optional<std::int64_t> new_revision(const Json& reply) {
    // Each step down is taken only if the one before it was found, so a reply lacking any level
    // gives no revision instead of a null dereference.
    const Json* ontology = json_member(reply, "ontology");
    const Json* effective = ontology != nullptr ? json_member(*ontology, "effective") : nullptr;
    return effective != nullptr ? json_member_i64(*effective, "revision") : std::nullopt;
}

// Reports the change, then the new revision if the reply has one, then a ready command for each
// group of entities that accepting left under the old type. Accepting does not move those entities
// by itself.
void print_accepted(TextOut& out, const std::string& id, const Json& reply) {
    // Stands in for a missing proposal. It has no kind, so the parentheses come out empty:
    // "Accepted p1 ()."
    static const Json none;
    const Json* proposal = json_member(reply, "proposal");
    out << "Accepted " << id << " (" << describe_proposal_change(proposal != nullptr ? *proposal : none) << ").\n";
    if (const auto revision = new_revision(reply)) {
        out << "Ontology revision is now " << *revision << ".\n";
    }
    bool first = true;
    for (const Json& retype : json_optional_array(reply, "impliedRetypes")) {
        const std::int64_t count = json_member_i64(retype, "entityCount").value_or(0);
        // Nothing needs moving for a zero, negative or missing count, so no command is offered.
        if (count <= 0) {
            continue;
        }
        // The blank line is printed before the first group that is really listed. Testing the loop
        // position instead would lose it when the first entry is skipped.
        if (first) {
            out << '\n';
            first = false;
        }
        // Type names go through `shell_word` so that one with spaces still reaches `retype` as a
        // single argument when the command is pasted.
        const std::string from_type = json_str_or_empty(retype, "fromType");
        out << count << " entities are still stored as " << from_type << ". Move them with:\n"
            << "  tolv ontology retype --from " << shell_word(from_type) << " --to "
            << shell_word(json_str_or_empty(retype, "toType")) << " --apply\n";
    }
}

// The proposal's path: a blank id is refused before any request.
std::string proposal_path(const std::string& id, std::string_view action, Context& context) {
    context.refuse_blank_id(id, "No proposal ID provided");
    // The id is encoded because it is typed by the user: a "/" in it must not split the path into
    // further segments. Id `p1` with action `accept` gives
    // "/settings/ontology/proposals/p1/accept".
    return "/settings/ontology/proposals/" + encode_path_segment(id) + "/" + std::string(action);
}

}  // namespace

void ontology_proposals(const cli::OntologyProposals&, Context& context) {
    // The document must stay alive until `emit_reply` returns, since the printer reads the
    // proposals through views of it.
    const JsonDocument reply = context.client().get_document("/settings/ontology/proposals", {}, timeouts::kStandardSeconds);
    context.emit_reply(reply.root(), [&](TextOut& out) { print_proposals(out, reply.root()); });
}

void ontology_accept(const cli::OntologyProposalIdArgs& args, Context& context) {
    // The path comes first because building it also checks the id.
    const std::string path = proposal_path(args.id, "accept", context);
    const Json reply = context.client().post_json(path, Json::object(), timeouts::kWorkSeconds);
    context.emit([&] { return reply; }, [&](TextOut& out) { print_accepted(out, args.id, reply); });
}

void ontology_dismiss(const cli::OntologyProposalIdArgs& args, Context& context) {
    const std::string path = proposal_path(args.id, "dismiss", context);
    // `ReplyRead::Any` suffices because the text below is made from the id alone; no member of the
    // reply is read.
    const Json reply = context.client().post_json(path, Json::object(), timeouts::kStandardSeconds, ReplyRead::Any);
    context.emit([&] { return reply; },
                 [&](TextOut& out) { out << "Dismissed " << args.id << ". This proposal will not resurface.\n"; });
}

void ontology_curator(const cli::OntologyCurator&, Context& context) {
    const Json reply =
        context.client().post_json("/agent/trigger/ontology-curator", Json::object(), timeouts::kStandardSeconds,
                                   ReplyRead::Any);
    // The request only queues the review, so there are no proposals to print yet and the text
    // points to the verb that lists them later.
    context.emit([&] { return reply; },
                 [&](TextOut& out) {
                     out << "Curator queued: proposals will appear in `tolv ontology proposals` when the review "
                            "finds enough evidence.\n";
                 });
}

}  // namespace tolv
