// `entities repair-timestamps`, `merge` and `delete`: previews and their guarded applies.
#include "commands/entities/entities.h"

#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_string_lists.h"
#include "core/json/json_read.h"
#include "core/output/quoted_literal.h"
#include "core/output/text_out.h"

namespace tolv {
namespace {

// Shared by the preview and by --force with nothing to confirm, so both say the same.
constexpr std::string_view kNoneFound = "No timestamp control-markup entities found.\n";

// The entity's path; a blank ID is refused before any request.
std::string entity_path(std::string_view id, std::string_view suffix, Context& context) {
    // The check comes first because a blank ID would leave "/entities/" with no entity in it. An
    // ID of "a1" with the suffix "/merge" gives "/entities/a1/merge"; the ID is encoded, the
    // suffix is added as it stands.
    context.refuse_blank_id(id, "No entity ID provided");
    return "/entities/" + encode_path_segment(id) + std::string(suffix);
}

// A count of a preview or a result: the member when it is a JSON integer of 0 or more, else 0.
std::uint64_t impact_count(const Json& object, std::string_view key) {
    return json_member_u64(object, key).value_or(0);
}

// Only 1 takes the singular, so a count of 0 reads "0 entities".
std::string_view entities_word(std::uint64_t count) {
    return count == 1 ? "entity" : "entities";
}

// Keeps the server's preview whole under "plan", so a JSON reader can tell it from an applied
// result by "dry_run".
Json dry_run(const Json& preview) {
    Json wrapped = Json::object();
    wrapped["dry_run"] = true;
    wrapped["plan"] = preview;
    return wrapped;
}

// The text of `key` inside the member `side` of `reply`, or `fallback`.
std::string nested_text(const Json& reply, std::string_view side, std::string_view key, std::string_view fallback) {
    // A missing outer member and a missing inner text both end in the fallback, so callers can
    // print the result without checking the reply's shape. The text is copied into a string of its
    // own, independent of `reply`.
    const Json* member = json_member(reply, side);
    const auto text = member != nullptr ? json_member_text(*member, key) : std::nullopt;
    return std::string(text.value_or(fallback));
}

std::size_t array_size(const Json& reply, std::string_view key) {
    return json_optional_array(reply, key).size();
}

// Lists what the preview found, one line per candidate, with "?" for a missing ID or name and
// "repair" for a missing action.
void print_repair_preview(TextOut& out, const Json& preview) {
    const auto candidates = json_optional_array(preview, "candidates");
    if (candidates.empty()) {
        out << kNoneFound;
        return;
    }
    out << "Found " << candidates.size() << " timestamp control-markup " << entities_word(candidates.size())
        << "; Memories will be preserved.\n";
    for (const Json& candidate : candidates) {
        out << "  " << nested_text(candidate, "entity", "id", "?") << "  "
            << nested_text(candidate, "entity", "name", "?") << "  ("
            << json_member_text(candidate, "action").value_or("repair") << ")\n";
    }
    // The type is tested before `get<bool>`, which throws on anything but a boolean. A "has_more"
    // that is absent or of another type prints no line.
    const Json* more = json_member(preview, "has_more");
    if (more != nullptr && more->is_boolean() && more->get<bool>()) {
        out << "  More candidates remain for a later bounded wave.\n";
    }
    out << "\nRun `tolv entities repair-timestamps --force` to apply a fresh preview.\n";
}

void print_repaired(TextOut& out, const Json& reply) {
    // Deleted and updated entities are added for the headline, and only the deleted ones are
    // broken out: 2 deleted and 1 updated print "Repaired 3 timestamp-wrapper entities (2 deleted,
    // ...".
    const std::size_t deleted = array_size(reply, "deleted_entity_ids");
    const std::size_t total = deleted + array_size(reply, "updated_entity_ids");
    out << "Repaired " << total << " timestamp-wrapper " << entities_word(total) << " (" << deleted
        << " deleted, " << impact_count(reply, "aliases_removed")
        << " aliases removed); Memories were preserved.\n";
}

// What --force prints when the fresh preview holds no ID to confirm.
Json nothing_repaired() {
    // Built locally because no apply request is sent in this case. The lists are empty arrays
    // rather than absent, so a script can read them without a special case.
    Json result = Json::object();
    result["action"] = "repair_timestamp_control_markup_entities";
    result["deleted_entity_ids"] = Json::array();
    result["updated_entity_ids"] = Json::array();
    result["aliases_removed"] = 0;
    result["memories_preserved"] = true;
    result["warnings"] = Json::array();
    return result;
}

}  // namespace

void print_entity_impact(TextOut& out, const Json& reply) {
    // A null value that outlives the call, so `counts` has something to refer to when the reply
    // has no "counts"; each number then prints as 0.
    static const Json kNone;
    const Json* found = json_member(reply, "counts");
    const Json& counts = found != nullptr ? *found : kNone;
    out << "  memories preserved: yes\n";
    out << "  memory mentions: " << impact_count(counts, "mentions") << '\n';
    out << "  custom relations: " << impact_count(counts, "outgoing_relations") << " outgoing, "
        << impact_count(counts, "incoming_relations") << " incoming\n";
    out << "  labels: " << impact_count(counts, "labels") << '\n';
    out << "  communities: " << impact_count(counts, "communities") << '\n';
}

// Fetches a preview in both modes. Without --force it is the output; with --force it supplies the
// IDs to confirm, so `limit` bounds the apply as well.
void entities_repair_timestamps(const cli::EntityTimestampRepairArgs& args, Context& context) {
    const ApiClient& client = context.client();
    const Json preview = client.get_json("/entities/control-markup/repair/preview",
                                         {{"limit", std::to_string(args.limit)}}, timeouts::kStandardSeconds);
    if (!args.force) {
        // `emit` takes two callbacks, one that builds the JSON and one that writes the text; the
        // handlers here pass both so that the two forms come from the same reply.
        context.emit([&] { return dry_run(preview); }, [&](TextOut& out) { print_repair_preview(out, preview); });
        return;
    }
    // Exactly the IDs of this run's preview: never those an earlier run showed.
    const std::vector<std::string> ids = collect_entity_ids(json_optional_array(preview, "candidates"));
    // Ends the run before the apply request, so an empty confirmation list is never posted.
    if (ids.empty()) {
        context.emit([] { return nothing_repaired(); }, [](TextOut& out) { out << kNoneFound; });
        return;
    }
    // The server is told which entities to repair by ID alone; the limit is not sent again.
    Json body = Json::object();
    body["confirm_entity_ids"] = ids;
    const Json reply = client.post_json("/entities/control-markup/repair/apply", body, timeouts::kLongSeconds,
                                        ReplyRead::Result);
    context.emit([&] { return reply; }, [&](TextOut& out) { print_repaired(out, reply); });
}

// The source ID travels in the path and the target ID in the body, for the preview and the apply
// alike. With --force no preview is requested.
void entities_merge(const cli::EntityMergeArgs& args, Context& context) {
    Json body = Json::object();
    body["target_entity_id"] = args.target_id;
    if (args.force) {
        // Added only when applying: the source ID is repeated in the body as the confirmation, and
        // the preview's body goes without it.
        body["confirm_source_entity_id"] = args.source_id;
        const Json reply =
            context.client().post_json(entity_path(args.source_id, "/merge", context), body, timeouts::kWorkSeconds,
                                       ReplyRead::Result);
        context.emit([&] { return reply; },
                     [&](TextOut& out) {
                         out << "Merged entity " << args.source_id << " into " << args.target_id << ".\n";
                         print_entity_impact(out, reply);
                     });
        return;
    }
    // A preview only shows what it read.
    const Json preview = context.client().post_json(entity_path(args.source_id, "/merge/preview", context), body,
                                                    timeouts::kStandardSeconds, ReplyRead::Any);
    context.emit([&] { return dry_run(preview); },
                 [&](TextOut& out) {
                     // Names come from the preview, with the ID given on the command line in place
                     // of a missing one, so the question names both sides either way.
                     out << "Merge \"" << nested_text(preview, "source", "name", args.source_id) << "\" into \""
                         << nested_text(preview, "target", "name", args.target_id) << "\"?\n";
                     print_entity_impact(out, preview);
                     // These three counts sit at the top level of the preview, unlike those of
                     // `print_entity_impact`, which are inside "counts".
                     out << "  duplicate mentions consolidated: " << impact_count(preview, "duplicate_mentions")
                         << '\n';
                     out << "  self/duplicate relations removed: " << impact_count(preview, "self_relations_removed")
                         << '/' << impact_count(preview, "duplicate_relations_removed") << "\n\n";
                     // `shell_word` renders each ID for the shell, since this line is meant to be
                     // copied and run.
                     out << "Run `tolv entities merge " << shell_word(args.source_id) << " --into "
                         << shell_word(args.target_id) << " --force` to apply.\n";
                 });
}

// Follows the same two roads as the merge: --force sends the deletion at once, otherwise only the
// preview is read.
void entities_delete(const cli::EntityDeleteArgs& args, Context& context) {
    if (args.force) {
        // The ID is sent twice, in the path and as the `confirm_entity_id` query parameter.
        const Json reply = context.client().delete_json(entity_path(args.id, "", context),
                                                        {{"confirm_entity_id", args.id}}, timeouts::kWorkSeconds);
        context.emit([&] { return reply; },
                     [&](TextOut& out) {
                         out << "Deleted entity: " << args.id << '\n';
                         print_entity_impact(out, reply);
                     });
        return;
    }
    const Json preview =
        context.client().get_json(entity_path(args.id, "/delete/preview", context), {}, timeouts::kStandardSeconds);
    context.emit([&] { return dry_run(preview); },
                 [&](TextOut& out) {
                     // Falls back to the ID when the preview holds no name for the entity.
                     out << "Delete entity \"" << nested_text(preview, "entity", "name", args.id) << "\"?\n";
                     print_entity_impact(out, preview);
                     out << "\nRun `tolv entities delete " << shell_word(args.id) << " --force` to apply.\n";
                 });
}

}  // namespace tolv
