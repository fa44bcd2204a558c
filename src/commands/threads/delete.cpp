// `threads delete`: a DELETE of one thread (its extracted memories too with --cascade), or with
// --dry-run a lookup that only reports what would go. `threads move`: the bulk move of the chosen
// threads to another Space (core/space/bulk_move.h).
#include <nlohmann/json.hpp>

#include "commands/threads/thread_wire.h"
#include "commands/threads/threads.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "command_kit/bulk_move.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

// What the lookup of a dry run found: the thread's title and message count, or why it failed.
struct DeletePreview {
    bool exists = false;
    std::string error;  // the lookup error's outermost message, when it failed
    std::optional<std::string> title;
    std::int64_t message_count = 0;
};

DeletePreview look_up(const std::string& path, const QueryPairs& query, const ApiClient& client) {
    DeletePreview preview;
    ApiResult result = client.try_get_json(path, query, timeouts::kQuickSeconds);
    if (!result.ok()) {
        // Only the server's own "no such thread" is an answer to report; a lookup that failed (no
        // server, a refusal, a broken reply) tells nothing of what a delete would do.
        if (!result.error().is_status(404)) {
            result.take();
        }
        preview.error = result.error().messages().front();
        return preview;
    }
    const Json reply = result.take();
    const ThreadLookup lookup = read_thread_lookup(reply);
    preview.exists = true;
    // The title of the "thread" object when the reply has one, else of the reply itself.
    preview.title = lookup.has_thread ? lookup.title : lookup.top_title;
    preview.message_count = lookup.total_messages.value_or(static_cast<std::int64_t>(lookup.messages.size()));
    return preview;
}

Json preview_json(const DeletePreview& preview, const cli::ThreadDeleteArgs& args) {
    Json output = Json::object();
    output["dry_run"] = true;
    output["id"] = args.id;
    output["cascade"] = args.cascade;
    output["exists"] = preview.exists;
    if (preview.exists) {
        output["title"] = preview.title.value_or("");
        output["message_count"] = preview.message_count;
    } else {
        output["error"] = preview.error;
    }
    return output;
}

void print_preview(TextOut& out, const DeletePreview& preview, const cli::ThreadDeleteArgs& args) {
    out << "Dry run \u2014 no changes will be made.\n\n";
    if (!preview.exists) {
        out << "  - not found " << args.id << '\n';
        return;
    }
    out << "  - delete thread " << args.id << '\n';
    if (preview.title && !preview.title->empty()) {
        out << "           title: " << *preview.title << '\n';
    }
    out << "           messages: " << preview.message_count << '\n';
    if (args.cascade) {
        out << "           + cascade: would also delete extracted memories\n";
    }
}

struct DeletedCounts {
    std::int64_t messages = 0;
    std::int64_t memories = 0;  // only read with --cascade
};

void print_deleted(TextOut& out, const DeletedCounts& counts, const std::string& id) {
    out << "Deleted: " << id << '\n';
    if (counts.messages == 0 && counts.memories == 0) {
        return;
    }
    out << "  ";
    if (counts.messages != 0) {
        out << "messages: " << counts.messages;
    }
    if (counts.memories != 0) {
        out << (counts.messages != 0 ? ", " : "") << "memories: " << counts.memories;
    }
    out << '\n';
}

constexpr BulkMoveKind kThreads{.command = "threads move",
                                .singular = "thread",
                                .plural = "threads",
                                .ids_key = "thread_ids",
                                .exclude_key = "exclude_thread_ids",
                                .path = "/threads/bulk/move",
                                .force_refusal = " thread(s) without --force (no interactive prompt in the CLI)",
                                .honours_limit = false};

}  // namespace

void threads_delete(const cli::ThreadDeleteArgs& args, Context& context) {
    const std::string path = checked_thread_path(args.id, "", context);
    const ApiClient& client = context.client();
    const auto space_id = resolve_space(args.space, args.space_id, client);
    if (args.dry_run) {
        QueryPairs query;
        if (space_id) {
            query.emplace_back("space_id", *space_id);
        }
        const DeletePreview preview = look_up(path, query, client);
        context.emit([&] { return preview_json(preview, args); },
                     [&](TextOut& out) { print_preview(out, preview, args); });
        return;
    }
    // --json is for agents and scripts, which cannot answer a prompt: it deletes without --force.
    if (!args.force && !context.json()) {
        throw Error("refusing to delete " + args.id +
                    " without --force (this command-line client has no interactive prompt)");
    }
    QueryPairs query{{"cascade_delete_memories", args.cascade ? "true" : "false"}};
    if (space_id) {
        query.emplace_back("space_id", *space_id);
    }
    const Json reply = client.delete_json(path, query, timeouts::kStandardSeconds);
    DeletedCounts counts;
    counts.messages = json_member_i64(reply, "deleted_messages").value_or(0);
    if (args.cascade) {
        counts.memories = json_member_i64(reply, "deleted_memories").value_or(0);
    }
    context.emit(
        [&] {
            Json output = Json::object();
            output["success"] = true;
            output["id"] = args.id;
            output["deleted_messages"] = counts.messages;
            output["deleted_memories"] = counts.memories;
            return output;
        },
        [&](TextOut& out) { print_deleted(out, counts, args.id); });
}

void threads_move(const cli::ThreadMoveArgs& args, Context& context) {
    run_bulk_move(kThreads,
                  {args.id, args.target_space, args.target_space_id, args.all_in_space, args.all_in_space_id,
                   args.exclude_thread_ids, args.space, args.space_id, args.dry_run, args.force},
                  context);
}

}  // namespace tolv
