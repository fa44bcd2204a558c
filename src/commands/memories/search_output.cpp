/*
 * Turns the reply of a memory search into what the user sees, either one JSON object or a text
 * listing with a table. Both forms read the same reply, and its search_metadata is dereferenced
 * without a check, so it must be set before either is called. The text form makes one table row
 * per hit through hit_row and leaves the diagnostics to print_search_diagnostics, which it calls
 * on both its paths, with hits and without.
 */
#include "commands/memories/search_output.h"

#include <nlohmann/json.hpp>
#include <ostream>

#include "commands/memories/memory_render.h"
#include "core/error.h"
#include "core/json/json_read.h"
#include "core/output/age.h"
#include "core/output/preview.h"
#include "core/output/table_cells.h"
#include "core/output/terminal_text.h"
#include "core/streams.h"

namespace tolv {
namespace {

// The cells stand in the order of the headings in print_search_text, so a column added or moved
// here must change there too. Title, type and source are cut to 30, 10 and 14 to keep the row
// narrow.
std::vector<Cell> hit_row(const Streams& io, const Json& hit) {
    return {
        dim_cell(io, json_str_or_empty(hit, "id")),
        plain_cell(one_line_truncate(json_member_text(hit, "title").value_or(""), 30)),
        score_cell(io, search_hit_score(hit)),
        dim_cell(io, one_line_truncate(memory_unit_type(hit), 10)),
        dim_cell(io, one_line_truncate(json_member_text(hit, "source").value_or(""), 14)),
        dim_cell(io, format_age(memory_created_at(hit))),
        importance_cell(io, search_hit_importance(hit)),
    };
}

}  // namespace

Json memory_search_output_json(std::string_view query, const SearchReply& reply, const cli::MemSearchArgs& args) {
    Json output = Json::object();
    output["query"] = std::string(query);
    output["total"] = reply.total;
    output["search_mode"] = json_member_or_null(*reply.search_metadata, "search_mode");
    output["memories"] = collect_memory_search_hits_json(reply.hits, 0, args);
    // The key is left out, not set to null, when explain is off.
    if (args.explain) {
        output["search_metadata"] = *reply.search_metadata;
    }
    return output;
}

void print_search_text(Streams& io, std::string_view query, const SearchReply& reply, bool explain) {
    io.out << '\n';
    // The hits decide, not the total: a reply with total 5 and no hits still prints "No results".
    if (reply.hits.empty()) {
        io.out << "No results for '" << query << "'\n";
        if (explain) {
            print_search_diagnostics(io, *reply.search_metadata);
        }
        return;
    }
    io.out << "Found " << reply.total << " matches for " << query << "\n\n";
    Table table = new_table(io, {"ID", "TITLE", "SCORE", "TYPE", "SOURCE", "AGE", "IMP"});
    for (const auto& hit : reply.hits) {
        table.add_row(hit_row(io, hit));
    }
    io.out << table.render() << '\n';
    if (explain) {
        print_search_diagnostics(io, *reply.search_metadata);
    }
    io.out << '\n';
}

void print_search_diagnostics(Streams& io, const Json& search_metadata) {
    Json diagnostics = Json::object();
    diagnostics["retrieval_trace"] = json_member_or_null(search_metadata, "retrieval_trace");
    diagnostics["fallback_status"] = json_member_or_null(search_metadata, "fallback_status");
    std::string text;
    // dump throws on a string that is not valid UTF-8. The text is made in full before the heading
    // is written, so a failure leaves no half-printed diagnostics.
    try {
        text = diagnostics.dump(2);
    } catch (const nlohmann::json::exception& failure) {
        throw Error(std::string("writing the retrieval diagnostics: ") + failure.what());
    }
    io.out << "\nRetrieval diagnostics (use --json for per-result ranking evidence)\n"
           << sanitize_for_terminal(text) << '\n';
}

}  // namespace tolv
