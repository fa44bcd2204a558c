/*
 * Builds the request body of a bulk move and reports its outcome, either as a dry run or as the
 * finished move. The record kind supplies the JSON keys and the nouns, so one path serves each
 * kind of record. Nothing is kept between calls: the target Space ID returned with the body is
 * what the caller hands to the reports for their text.
 */
#include "commands/bulk_move/bulk_move.h"

#include <nlohmann/json.hpp>

#include "commands/provenance/agent_provenance.h"
#include "core/space/required_space.h"
#include "core/context.h"
#include "core/error.h"
#include "core/json/json_read.h"
#include "core/space/resolve_space.h"

namespace tolv {

// `body` is assigned only at the end, so a refusal leaves the caller's object untouched.
std::string bulk_move_body(const BulkMoveKind& kind, const BulkMoveOptions& options, Context& context, Json& body) {
    const ApiClient& client = context.client();
    std::string target = required_space(options.target_space, options.target_space_id, client,
                                        {"--to-space", "--to-space-id"}, kind.command);
    std::optional<std::string> scope;
    if (options.space || options.space_id) {
        scope = resolve_space(options.space, options.space_id, client);
    }
    // The checks below test this cleaned list, not the words as typed.
    const std::vector<std::string> ids = dedupe_trimmed_ids(options.ids);
    const std::string singular(kind.singular);
    Json selection = Json::object();
    if (options.all_in_space || options.all_in_space_id) {
        if (!ids.empty()) {
            context.refuse("conflicting_selection", "Conflicting Selection",
                           "Pass " + singular + " IDs or --all-in-space, not both.");
        }
        selection["mode"] = "space";
        selection["source_space_id"] = required_space(options.all_in_space, options.all_in_space_id, client,
                                                      {"--all-in-space", "--all-in-space-id"}, kind.command);
        selection[std::string(kind.exclude_key)] = dedupe_trimmed_ids(options.exclude_ids);
    } else {
        if (ids.empty()) {
            context.refuse("invalid_input", "Invalid Input", "Provide " + singular + " IDs or --all-in-space.");
        }
        // For kind "memory", the ids a, a, b give {"mode": "ids", "memory_ids": ["a", "b"]};
        // "source_space_id" joins them only when a Space was named.
        selection["mode"] = "ids";
        selection[std::string(kind.ids_key)] = ids;
        if (scope) {
            selection["source_space_id"] = *scope;
        }
    }
    body = Json::object();
    body["selection"] = std::move(selection);
    body["target_space_id"] = target;
    return target;
}

void print_bulk_move_dry_run(Context& context, const BulkMoveKind& kind, const Json& preview, std::int64_t count,
                             const std::string& target, const std::optional<std::string>& note) {
    context.emit(
        [&] {
            // A preview that is no object is replaced by an empty one, so "dry_run" can still be
            // set.
            Json object = preview.is_object() ? preview : Json::object();
            object["dry_run"] = true;
            return object;
        },
        [&](TextOut& out) {
            out << "Dry run \u2014 no changes will be made.\n";
            // The count is the caller's; it is not read from the preview here.
            out << "  " << count << ' ' << kind.plural << " would move to " << target << ".\n";
            if (note) {
                out << "  " << *note << '\n';
            }
        });
}

void report_bulk_move(Context& context, const BulkMoveKind& kind, const Json& reply, const std::string& target) {
    // A count absent from the reply is taken as 0, so a reply without "failed_count" ends as a
    // success. With 3 moved and 2 failed, the text is "Moved 3, failed 2." on stderr and the exit
    // code is 1.
    const std::int64_t moved = json_member_i64(reply, "moved_count").value_or(0);
    const std::int64_t failed = json_member_i64(reply, "failed_count").value_or(0);
    context.emit([&] { return reply; },
                 [&](TextOut& out) {
                     if (failed != 0) {
                         context.err() << "Move completed with failures: Moved " << moved << ", failed " << failed
                                       << ".\n";
                     } else {
                         out << "Moved " << kind.plural << ": " << moved << " to " << target << '\n';
                     }
                 });
    // Kept outside `emit` and after it, so the report is written first and the exit code holds for
    // --json as well.
    if (failed != 0) {
        // Some records stayed where they were: the move did not do all it was asked.
        throw Exit{1};
    }
}

}  // namespace tolv
