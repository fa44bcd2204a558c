// `library delete`: a preview of each artifact with --dry-run, else one DELETE per artifact; any
// failed deletion ends the run with exit code 1 after the summary.
#include <nlohmann/json.hpp>

#include "commands/library/library.h"
#include "commands/library/library_helpers.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/query_pairs.h"
#include "core/json/json_read.h"
#include "core/json/text_lists.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

// The IDs are cleaned and the Space is resolved once, and the resulting list and query serve every
// request. A dry run branches off before the check for --force and sends only reads. Otherwise the
// artifacts are deleted one after another, with failures counted instead of stopping the loop. The
// report is printed before the exit code is decided, so a partial failure still shows how much was
// done.
constexpr unsigned kPreviewTimeoutSeconds = 15;
constexpr unsigned kDeleteTimeoutSeconds = 60;

// Only an artifact the server does not know is "not_found"; any other failure of the preview is the
// command's error, so a bad key or a down server is never shown as missing artifacts.
void preview_delete(const std::vector<std::string>& ids, const QueryPairs& query, Context& context) {
    Json entries = Json::array();
    std::size_t found = 0;
    for (const auto& id : ids) {
        // One request per ID, in order. The result is kept unthrown so that the status code can be
        // looked at first.
        ApiResult result = context.client().try_get_json(source_path(id, std::nullopt), query, kPreviewTimeoutSeconds);
        Json entry = Json::object();
        entry["id"] = id;
        if (!result.ok()) {
            if (!result.error().is_status(404)) {
                // Taking the value of a failed result raises its error, which ends the whole
                // preview before any report is printed.
                result.take();
            }
            entry["status"] = "not_found";
        } else {
            ++found;
            entry["status"] = "found";
            entry["title"] = json_str_or_empty(result.value(), "original_name");
            entry["source_type"] = json_str_or_empty(result.value(), "source_type");
        }
        entries.push_back(std::move(entry));
    }
    context.emit(
        [&] {
            Json report = Json::object();
            report["dry_run"] = true;
            report["would_delete"] = entries;
            report["found"] = found;
            // Counts the IDs after repeats were removed: "a a b" on the command line gives a total
            // of 2.
            report["total"] = ids.size();
            return report;
        },
        [&](TextOut& out) {
            out << "Dry run \u2014 no changes will be made.\n\n";
            for (const Json& entry : entries) {
                const std::string id = json_str_or_empty(entry, "id");
                if (json_str_or_empty(entry, "status") == "not_found") {
                    out << "  - not found " << id << '\n';
                    continue;
                }
                const std::string title = json_str_or_empty(entry, "title");
                // An artifact without a title prints the ID alone, with no empty quotes after it.
                out << "  - delete " << id << (title.empty() ? "" : " \"" + title + "\"") << '\n';
            }
            // The noun follows the number asked for, not the number found: one hit among two IDs
            // reads "1 of 2 artifacts".
            out << "\n  " << found << " of " << ids.size() << (ids.size() == 1 ? " artifact" : " artifacts")
                << " found, would be deleted.\n";
        });
}

}  // namespace

void library_delete(const cli::LibraryDeleteArgs& args, Context& context) {
    const std::vector<std::string> ids = dedupe_trimmed_ids(args.id);
    QueryPairs query;
    http::append_optional_pair(query, "space_id", resolve_space(args.space, args.space_id, context.client()));
    if (ids.empty()) {
        context.refuse("invalid_input", "Invalid Input", "No artifact IDs provided");
    }
    // Comes before the check for --force, so a preview never needs that flag.
    if (args.dry_run) {
        preview_delete(ids, query, context);
        return;
    }
    // --json is for agents and scripts, which cannot answer a prompt: it deletes without --force.
    if (!args.force && !context.json()) {
        // Thrown before the first request to delete, so a refusal leaves every artifact in place.
        throw Error(refusal_without_force("delete", ids.size()));
    }
    std::size_t deleted = 0;
    std::size_t failed = 0;
    for (const auto& id : ids) {
        // The try block sits inside the loop so that one failure does not keep the remaining IDs
        // from being tried. Deletions already made are not undone.
        try {
            context.client().delete_json(source_path(id, std::nullopt), query, kDeleteTimeoutSeconds);
            ++deleted;
        } catch (const Error& error) {
            ++failed;
            // With --json the reason for a single failure is not printed; the report carries only
            // the counts.
            if (!context.json()) {
                context.err() << "  failed " << id << ": " << error.messages().front() << '\n';
            }
        }
    }
    context.emit(
        [&] {
            Json report = Json::object();
            report["success"] = failed == 0;
            report["deleted"] = deleted;
            report["failed"] = failed;
            // Lists all cleaned IDs, including those whose deletion failed.
            report["requested_ids"] = ids;
            return report;
        },
        [&](TextOut& out) {
            // One ID gets a line with its name, several get counts. Three IDs with one failure
            // print "deleted 2, failed 1" on the error stream and nothing on normal output.
            if (ids.size() == 1 && failed == 0) {
                out << "Deleted: " << ids.front() << '\n';
            } else if (ids.size() == 1) {
                context.err() << "Delete failed: " << ids.front() << '\n';
            } else if (failed == 0) {
                out << "Deleted: " << deleted << " artifacts\n";
            } else {
                context.err() << "Bulk delete completed with failures: deleted " << deleted << ", failed " << failed
                              << '\n';
            }
        });
    // Comes after the report in both modes; a single failure is enough for exit code 1.
    if (failed > 0) {
        throw Exit{1};
    }
}

}  // namespace tolv
