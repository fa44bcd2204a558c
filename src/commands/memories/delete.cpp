// `memories delete`: one DELETE per memory id, or with --dry-run one lookup per id and nothing deleted.
// `memories move`: the bulk move of the chosen memories to another Space (core/space/bulk_move.h),
// unless the preview says the selection is too large.
#include <nlohmann/json.hpp>

#include "commands/memories/memories.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/json/text_lists.h"
#include "core/output/quoted_literal.h"
#include "command_kit/bulk_move.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

// One memory of a dry run: whether the lookup found it, and its title when it did.
struct PreviewEntry {
    std::string id;
    bool exists = false;
    std::string title;
};

PreviewEntry look_up(const std::string& id, const QueryPairs& query, const ApiClient& client) {
    PreviewEntry entry;
    entry.id = id;
    try {
        const Json memory = client.get_json("/memories/" + encode_path_segment(id), query, timeouts::kQuickSeconds);
        entry.exists = true;
        entry.title = json_str_or_empty(memory, "title");
    } catch (const Error&) {
        // A preview only reports: an unreachable server or a refused lookup reads as "not found".
    }
    return entry;
}

// {"dry_run": true, "would_delete": [{"id", "exists", "title" (only when it exists)}...], "found", "total"}.
Json preview_json(const std::vector<PreviewEntry>& entries, std::size_t found) {
    Json would_delete = Json::array();
    for (const auto& entry : entries) {
        Json item = Json::object();
        item["id"] = entry.id;
        item["exists"] = entry.exists;
        if (entry.exists) {
            item["title"] = entry.title;
        }
        would_delete.push_back(std::move(item));
    }
    Json out = Json::object();
    out["dry_run"] = true;
    out["would_delete"] = std::move(would_delete);
    out["found"] = found;
    out["total"] = entries.size();
    return out;
}

void print_preview(TextOut& out, const std::vector<PreviewEntry>& entries, std::size_t found) {
    out << "Dry run \u2014 no changes will be made.\n\n";
    for (const auto& entry : entries) {
        if (!entry.exists) {
            out << "  - not found " << entry.id << '\n';
            continue;
        }
        out << "  - delete " << entry.id;
        if (!entry.title.empty()) {
            out << " \"" << entry.title << '"';
        }
        out << '\n';
    }
    const std::size_t total = entries.size();
    out << "\n  " << found << " of " << total << ' ' << (total == 1 ? "memory" : "memories")
        << " found, would be deleted.\n";
}

// Looks each memory up and reports what a delete would remove; changes nothing.
void preview_delete(const std::vector<std::string>& ids, const QueryPairs& query, Context& context) {
    std::vector<PreviewEntry> entries;
    std::size_t found = 0;
    for (const auto& id : ids) {
        entries.push_back(look_up(id, query, context.client()));
        found += entries.back().exists ? 1 : 0;
    }
    context.emit([&] { return preview_json(entries, found); },
                 [&](TextOut& out) { print_preview(out, entries, found); });
}

struct DeleteCounts {
    std::size_t deleted = 0;
    std::size_t failed = 0;
};

// One DELETE per id, in order; a failure is counted (and named on stderr in text mode) and the loop
// goes on.
DeleteCounts delete_each(const std::vector<std::string>& ids, const QueryPairs& query, Context& context) {
    DeleteCounts counts;
    for (const auto& id : ids) {
        try {
            context.client().delete_json("/memories/" + encode_path_segment(id), query, timeouts::kStandardSeconds);
            ++counts.deleted;
        } catch (const Error& error) {
            ++counts.failed;
            if (!context.json()) {
                context.err() << "  failed " << id << ": " << error.messages().front() << '\n';
            }
        }
    }
    return counts;
}

Json delete_json(const std::vector<std::string>& ids, const DeleteCounts& counts) {
    Json out = Json::object();
    if (ids.size() == 1 && counts.failed == 0) {
        out["success"] = true;
        out["id"] = ids.front();
    } else {
        out["success"] = counts.failed == 0;
        out["bulk"] = ids.size() > 1;
        out["deleted"] = counts.deleted;
        out["failed"] = counts.failed;
        out["requested_ids"] = ids;
    }
    return out;
}

// The outcome on stdout, or on stderr when anything failed.
void print_deleted(Context& context, const std::vector<std::string>& ids, const DeleteCounts& counts) {
    if (ids.size() == 1) {
        if (counts.failed == 0) {
            context.out() << "Deleted: " << ids.front() << '\n';
        } else {
            context.err() << "Delete failed: " << ids.front() << '\n';
        }
    } else if (counts.failed == 0) {
        context.out() << "Bulk deleted: " << counts.deleted << " memories\n";
    } else {
        context.err() << "Bulk delete completed with failures: deleted " << counts.deleted << ", failed "
                      << counts.failed << '\n';
    }
}

constexpr BulkMoveKind kMemories{
    .command = "memories move",
    .singular = "memory",
    .plural = "memories",
    .ids_key = "memory_ids",
    .exclude_key = "exclude_memory_ids",
    .path = "/memories/bulk/move",
    .force_refusal = " item(s) without --force (tolv has no interactive prompt; run it again with --force)",
    .honours_limit = true};

}  // namespace

void memories_delete(const cli::MemDeleteArgs& args, Context& context) {
    const std::vector<std::string> ids = dedupe_trimmed_ids(args.id);
    const auto space_id = resolve_space(args.space, args.space_id, context.client());
    if (ids.empty()) {
        context.refuse("invalid_input", "Invalid Input", "No memory IDs provided");
    }
    QueryPairs query;
    if (space_id) {
        query.emplace_back("space_id", *space_id);
    }
    if (args.dry_run) {
        preview_delete(ids, query, context);
        return;
    }
    // --json is for agents and scripts, which cannot answer a prompt: it deletes without --force.
    if (!args.force && !context.json()) {
        throw Error("refusing to delete " + std::to_string(ids.size()) +
                    " item(s) without --force (this command-line client has no interactive prompt)");
    }
    const DeleteCounts counts = delete_each(ids, query, context);
    context.emit([&] { return delete_json(ids, counts); }, [&](TextOut&) { print_deleted(context, ids, counts); });
    if (counts.failed > 0) {
        throw Exit{1};
    }
}

void memories_move(const cli::MemMoveArgs& args, Context& context) {
    run_bulk_move(kMemories,
                  {args.id, args.target_space, args.target_space_id, args.all_in_space, args.all_in_space_id,
                   args.exclude_memory_ids, args.space, args.space_id, args.dry_run, args.force},
                  context);
}

}  // namespace tolv
