// `library move`: the named artifacts, or every artifact of a source Space less the excluded ones,
// moved to the target Space one PATCH at a time; any failed move ends the run with exit code 1 after
// the summary.
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "commands/library/library.h"
#include "commands/library/library_helpers.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/json/text_lists.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

constexpr std::int64_t kPageSize = 200;
// A server that keeps handing out full pages never ends the listing by itself.
constexpr int kMaxPages = 100000;

// Every artifact id of the source Space, page by page, less the excluded ones; elements without a
// usable id are skipped but still count towards the offset.
std::vector<std::string> list_space_ids(const std::string& source, const std::vector<std::string>& exclude,
                                        const ApiClient& client) {
    const std::vector<std::string> excluded_ids = dedupe_trimmed_ids(exclude);
    const std::unordered_set<std::string> excluded(excluded_ids.begin(), excluded_ids.end());
    std::vector<std::string> collected;
    std::int64_t offset = 0;
    for (int page_number = 0;; ++page_number) {
        if (page_number == kMaxPages) {
            throw Error("the listing of Space " + source + " did not end after " + std::to_string(kMaxPages) +
                        " pages");
        }
        const QueryPairs query{{"space_id", source}, {"limit", std::to_string(kPageSize)},
                               {"offset", std::to_string(offset)}};
        const Json reply = client.get_json("/sources", query, timeouts::kStandardSeconds);
        const auto page = json_optional_array(reply, "sources");
        for (const Json& source_record : page) {
            const auto id = json_member_text(source_record, "id");
            if (id && !id->empty() && !excluded.contains(std::string(*id))) {
                collected.emplace_back(*id);
            }
        }
        const auto total = json_member_i64(reply, "total").value_or(static_cast<std::int64_t>(collected.size()));
        offset += static_cast<std::int64_t>(page.size());
        if (page.empty() || offset >= total) {
            break;
        }
    }
    return dedupe_trimmed_ids(collected);
}

Json source_space_json(const std::optional<std::string>& source) {
    return source ? Json(*source) : Json(nullptr);
}

void print_dry_run(Context& context, const std::vector<std::string>& ids, const std::optional<std::string>& source,
                   const std::string& target) {
    context.emit(
        [&] {
            Json report = Json::object();
            report["dry_run"] = true;
            report["would_move"] = ids;
            report["count"] = ids.size();
            report["source_space_id"] = source_space_json(source);
            report["target_space_id"] = target;
            return report;
        },
        [&](TextOut& out) {
            out << "Dry run \u2014 no changes will be made.\n";
            out << "  " << ids.size() << " artifacts would move to " << target << ".\n";
            if (source) {
                out << "  source space: " << *source << '\n';
            }
        });
}

}  // namespace

void library_move(const cli::LibraryMoveArgs& args, Context& context) {
    const ApiClient& client = context.client();
    const std::string target =
        required_space(args.target_space, args.target_space_id, client, {"--to-space", "--to-space-id"}, "library move");
    std::optional<std::string> source;
    if (args.space || args.space_id) {
        source = resolve_space(args.space, args.space_id, client);
    }
    std::vector<std::string> ids = dedupe_trimmed_ids(args.id);
    if (args.all_in_space || args.all_in_space_id) {
        if (!ids.empty()) {
            context.refuse("conflicting_selection", "Conflicting Selection",
                           "Pass artifact IDs or --all-in-space, not both.");
        }
        source = required_space(args.all_in_space, args.all_in_space_id, client,
                                {"--all-in-space", "--all-in-space-id"}, "library move");
        ids = list_space_ids(*source, args.exclude_source_ids, client);
    } else if (ids.empty()) {
        context.refuse("invalid_input", "Invalid Input", "Provide artifact IDs or --all-in-space.");
    }
    if (args.dry_run) {
        print_dry_run(context, ids, source, target);
        return;
    }
    // --json is for agents and scripts, which cannot answer a prompt: it moves without --force.
    if (!args.force && !context.json()) {
        throw Error(refusal_without_force("move", ids.size()));
    }
    Json body = Json::object();
    body["action"] = "move";
    body["space_id"] = target;
    Json results = Json::array();
    std::size_t moved = 0;
    std::size_t failed = 0;
    for (const auto& id : ids) {
        try {
            Json reply = client.patch_json(source_path(id, source), body, timeouts::kWorkSeconds);
            moved += json_member_true(reply, "moved") ? 1 : 0;
            results.push_back(std::move(reply));
        } catch (const Error& error) {
            ++failed;
            if (!context.json()) {
                context.err() << "  failed " << id << ": " << error.messages().front() << '\n';
            }
            Json entry = Json::object();
            entry["id"] = id;
            entry["error"] = "move_failed";
            entry["detail"] = error.messages().front();
            results.push_back(std::move(entry));
        }
    }
    context.emit(
        [&] {
            Json report = Json::object();
            report["success"] = failed == 0;
            report["moved_count"] = moved;
            report["failed_count"] = failed;
            report["source_space_id"] = source_space_json(source);
            report["target_space_id"] = target;
            report["results"] = std::move(results);
            return report;
        },
        [&](TextOut& out) {
            if (failed > 0) {
                context.err() << "Move completed with failures: moved " << moved << ", failed " << failed << ".\n";
            } else {
                out << "Moved artifacts: " << moved << " to " << target << '\n';
            }
        });
    if (failed > 0) {
        throw Exit{1};
    }
}

}  // namespace tolv
