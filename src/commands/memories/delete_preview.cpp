/*
 * Builds a JSON array with one entry per id, in the order given, and counts the entries that were
 * found. The same array then feeds either the text printer or the "would_delete" member of the
 * JSON reply, so both report the same lookups. Lookups run one after another, and a failed one
 * does not stop the rest.
 */
#include "commands/memories/delete_preview.h"

#include <nlohmann/json.hpp>
#include <ostream>

#include "core/error.h"
#include "core/json/json_read.h"
#include "core/output/path_segment.h"
#include "core/output/terminal_text.h"
#include "core/streams.h"

namespace tolv {
namespace {

constexpr unsigned kLookupTimeoutSeconds = 15;

// {"id", "exists", "title" (only when it exists)}.
Json preview_entry(const std::string& id, const QueryPairs& query, const ApiClient& client) {
    Json entry = Json::object();
    entry["id"] = id;
    try {
        const Json memory = client.get_json("/memories/" + encode_path_segment(id), query, kLookupTimeoutSeconds);
        // Set only after get_json has returned, so a throw goes straight to the handler, which
        // writes false.
        entry["exists"] = true;
        entry["title"] = json_str_or_empty(memory, "title");
    } catch (const Error&) {
        // A preview only reports: an unreachable server or a refused lookup reads as "not found".
        entry["exists"] = false;
    }
    return entry;
}

void print_preview_text(const Json& entries, std::size_t found, Streams& io) {
    io.out << "Dry run \u2014 no changes will be made.\n\n";
    for (const Json& entry : entries) {
        const std::string& id = entry["id"].get_ref<const std::string&>();
        if (!entry["exists"].get<bool>()) {
            io.out << "  - not found " << id << '\n';
            continue;
        }
        io.out << "  - delete " << id;
        // Must stay below the "exists" check: a not-found entry has no "title", and operator[] on
        // a const Json requires the key to be present.
        const std::string& title = entry["title"].get_ref<const std::string&>();
        if (!title.empty()) {
            io.out << " \"" << sanitize_for_terminal(title) << '"';
        }
        io.out << '\n';
    }
    const std::size_t total = entries.size();
    io.out << "\n  " << found << " of " << total << ' ' << (total == 1 ? "memory" : "memories")
           << " found, would be deleted.\n";
}

}  // namespace

void preview_memory_delete(const std::vector<std::string>& ids, const QueryPairs& query, const ApiClient& client,
                           bool json, Streams& io) {
    // An explicit array, so that no ids gives [] and not null.
    Json entries = Json::array();
    std::size_t found = 0;
    for (const auto& id : ids) {
        entries.push_back(preview_entry(id, query, client));
        if (entries.back()["exists"].get<bool>()) {
            ++found;
        }
    }
    if (!json) {
        print_preview_text(entries, found, io);
        return;
    }
    Json out = Json::object();
    out["dry_run"] = true;
    // The move comes after the last read of the entries; "total" is therefore taken from ids,
    // which has the same length.
    out["would_delete"] = std::move(entries);
    out["found"] = found;
    out["total"] = ids.size();
    print_json(io, out);
}

}  // namespace tolv
