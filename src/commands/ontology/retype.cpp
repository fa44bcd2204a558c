// `ontology retype`: moves the stored entities of one type to another through the server's two-step
// plan. The preview computes the plan; with --apply the same run sends that plan's id back with the
// same change list.
#include <nlohmann/json.hpp>

#include "commands/ontology/ontology.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/output/quoted_literal.h"
#include "core/output/text_out.h"

namespace tolv {
namespace {

// Conflicting entities listed by name per item; the rest are only counted.
constexpr std::size_t kConflictNamesShown = 5;

// Prints one line per item, followed by its conflicts if it has any. Missing texts print as empty
// and a missing count as 0, so a sparse preview still prints.
void print_retype_preview(TextOut& out, const Json& preview) {
    for (const Json& item : json_optional_array(preview, "items")) {
        out << json_str_or_empty(item, "fromType") << " -> " << json_str_or_empty(item, "toType") << ": "
            << json_member_i64(item, "count").value_or(0) << " entities\n";
        const auto conflicts = json_optional_array(item, "conflicts");
        if (conflicts.empty()) {
            continue;
        }
        // The full number of conflicts is given here although at most five names follow: with 8
        // conflicts the line says 8 and five are named.
        out << "  " << conflicts.size()
            << " conflicts skipped (an entity with the same name already exists under the target type):\n";
        // `first` must not be asked for more elements than the span holds, hence the minimum; 3
        // conflicts give 3 names.
        for (const Json& conflict : conflicts.first(std::min(conflicts.size(), kConflictNamesShown))) {
            out << "    " << json_str_or_empty(conflict, "name") << '\n';
        }
    }
}

void print_applied(TextOut& out, const std::string& to_type, const Json& reply) {
    // A repeated plan moves nothing, so the counts and warnings are passed over.
    if (json_member_true(reply, "alreadyApplied")) {
        out << "This plan was already applied; nothing changed.\n";
        return;
    }
    out << "Retyped " << json_member_i64(reply, "retyped").value_or(0) << " entities to " << to_type << " (skipped "
        << json_member_i64(reply, "skippedConflicts").value_or(0) << " identity conflicts).\n";
    for (const Json& warning : json_optional_array(reply, "warnings")) {
        // `get<std::string>` throws on any other JSON type, so warnings that are not texts are
        // skipped.
        if (warning.is_string()) {
            out << styled(warning.get<std::string>(), style_fg(BasicColor::Yellow)) << '\n';
        }
    }
}

}  // namespace

// One run makes one or two requests. The preview is always asked for; the apply request follows
// only with --apply, a true `canApply` and a text `planId`.
void ontology_retype(const cli::OntologyRetypeArgs& args, Context& context) {
    Json change = Json::object();
    change["fromType"] = args.from_type;
    change["toType"] = args.to_type;
    Json changes = Json::array({std::move(change)});

    Json preview_body = Json::object();
    // Copied, not moved: the apply request below needs the same list again.
    preview_body["changes"] = changes;
    // With --apply the run goes on to read `canApply` and `planId` from this reply, so it asks for
    // an object; a plain preview takes any reply.
    const Json preview =
        context.client().post_json("/settings/ontology/retype/preview", preview_body, timeouts::kLongSeconds,
                                   args.apply ? ReplyRead::Object : ReplyRead::Any);
    // In text mode the preview is printed here for all outcomes, and the later steps add only
    // their closing lines. In JSON mode it is held back so that just one value is emitted: the
    // preview if the run stops there, else the apply reply.
    if (!context.json()) {
        print_retype_preview(context.out(), preview);
    }

    if (!args.apply) {
        context.emit([&] { return preview; },
                     [&](TextOut& out) {
                         out << "Preview only. Nothing changed. Apply with:\n"
                             << "  tolv ontology retype --from " << shell_word(args.from_type) << " --to "
                             << shell_word(args.to_type) << " --apply\n";
                     });
        return;
    }
    // An absent `canApply` counts as false, so the run ends here without an error and without the
    // apply request.
    if (!json_member_true(preview, "canApply")) {
        context.emit([&] { return preview; },
                     [&](TextOut& out) {
                         out << "Nothing to retype: no entities are stored as '" << args.from_type << "'.\n";
                     });
        return;
    }
    const Json* plan_id = json_member(preview, "planId");
    // The apply request has to name the plan just previewed; without a text id the run fails
    // before anything is changed.
    if (plan_id == nullptr || !plan_id->is_string()) {
        throw Error("retype preview returned no planId");
    }
    Json apply_body = Json::object();
    // This is the last use of the list, so it can be moved.
    apply_body["changes"] = std::move(changes);
    apply_body["planId"] = *plan_id;
    const Json reply = context.client().post_json("/settings/ontology/retype/apply", apply_body, timeouts::kJobSeconds,
                                                  ReplyRead::Result);
    context.emit([&] { return reply; }, [&](TextOut& out) { print_applied(out, args.to_type, reply); });
}

}  // namespace tolv
