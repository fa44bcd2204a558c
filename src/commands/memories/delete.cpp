#include <nlohmann/json.hpp>
#include <ostream>

#include "commands/memories/delete_preview.h"
#include "commands/memories/lifecycle_refusal.h"
#include "commands/memories/memories.h"
#include "commands/memories/memory_ids.h"
#include "core/api/api_client.h"
#include "core/error.h"
#include "core/output/path_segment.h"
#include "core/output/terminal_text.h"
#include "core/space/resolve_space.h"
#include "core/streams.h"

namespace tolv {
namespace {

constexpr unsigned kDeleteTimeoutSeconds = 30;

struct DeleteCounts {
    std::size_t deleted = 0;
    std::size_t failed = 0;
};

// One DELETE per id, in order; a failure is counted (and named on stderr in text mode) and the loop
// goes on.
DeleteCounts delete_each(const std::vector<std::string>& ids, const QueryPairs& query, const ApiClient& client,
                         bool json, Streams& io) {
    DeleteCounts counts;
    for (const auto& id : ids) {
        try {
            client.delete_json("/memories/" + encode_path_segment(id), query, kDeleteTimeoutSeconds);
            ++counts.deleted;
        } catch (const Error& error) {
            ++counts.failed;
            if (!json) {
                io.err << "  failed " << id << ": " << sanitize_for_terminal(error.messages().front()) << '\n';
            }
        }
    }
    return counts;
}

void print_delete_json(const std::vector<std::string>& ids, const DeleteCounts& counts, Streams& io) {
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
    print_json(io, out);
}

void print_delete_text(const std::vector<std::string>& ids, const DeleteCounts& counts, Streams& io) {
    if (ids.size() == 1) {
        if (counts.failed == 0) {
            io.out << "Deleted: " << ids.front() << '\n';
        } else {
            io.err << "Delete failed: " << ids.front() << '\n';
        }
    } else if (counts.failed == 0) {
        io.out << "Bulk deleted: " << counts.deleted << " memories\n";
    } else {
        io.err << "Bulk delete completed with failures: deleted " << counts.deleted << ", failed " << counts.failed
               << '\n';
    }
}

}  // namespace

void memories_delete(const cli::MemDeleteArgs& args, const ApiClient& client, bool json, Streams& io) {
    const std::vector<std::string> ids = dedupe_memory_ids(args.id);
    const auto space_id = resolve_space(args.space, args.space_id, client);
    if (ids.empty()) {
        refuse_memory_command(io, json, "invalid_input", "Invalid Input", "No memory IDs provided");
    }
    QueryPairs query;
    if (space_id) {
        query.emplace_back("space_id", *space_id);
    }
    if (args.dry_run) {
        preview_memory_delete(ids, query, client, json, io);
        return;
    }
    // --json is for agents and scripts, which cannot answer a prompt: it deletes without --force.
    if (!args.force && !json) {
        throw Error("refusing to delete " + std::to_string(ids.size()) +
                    " item(s) without --force (this command-line client has no interactive prompt)");
    }
    const DeleteCounts counts = delete_each(ids, query, client, json, io);
    if (json) {
        print_delete_json(ids, counts, io);
    } else {
        print_delete_text(ids, counts, io);
    }
    if (counts.failed > 0) {
        throw Exit{1};
    }
}

}  // namespace tolv
