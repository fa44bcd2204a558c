// `memories search`: GET /memories/search with the query and its filters, then the hits as a table
// or as one JSON object.
#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands/memories/memories.h"
#include "commands/memories/request_parts.h"
#include "commands/memories/search_hits.h"
#include "core/http/query_pairs.h"
#include "core/api/api_client.h"
#include "core/clock.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/text_lists.h"
#include "core/output/timestamp.h"
#include "core/output/unicode_text.h"
#include "core/output/table.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

// The pairs in the server's order: q, limit, mode, space_id, labels..., metadata..., unit_type,
// importance_min, time_range, event_date_from, event_date_to, recorded_date_from, recorded_date_to,
// include_history, explain. space_id goes whenever a Space was resolved (the empty ID too) and
// unit_type whenever the option was given; the date filters are trimmed and left out when blank;
// flags go only as "true".
QueryPairs search_query(const cli::MemSearchArgs& args, const std::string& query,
                        const std::optional<std::string>& space_id) {
    QueryPairs pairs;
    pairs.emplace_back("q", query);
    pairs.emplace_back("limit", std::to_string(args.limit));
    pairs.emplace_back("mode", args.mode == "deep" ? "deep" : "fast");
    if (space_id) {
        pairs.emplace_back("space_id", *space_id);
    }
    append_label_pairs(pairs, args.labels);
    for (const auto& filter : args.metadata) {
        pairs.emplace_back("metadata", filter);
    }
    if (args.unit_type) {
        pairs.emplace_back("unit_type", *args.unit_type);
    }
    if (auto importance = importance_min_value(args.importance_min)) {
        pairs.emplace_back("importance_min", std::move(*importance));
    }
    http::append_trimmed_pair(pairs, "time_range", args.time_range);
    http::append_trimmed_pair(pairs, "event_date_from", args.event_from);
    http::append_trimmed_pair(pairs, "event_date_to", args.event_to);
    http::append_trimmed_pair(pairs, "recorded_date_from", args.recorded_from);
    http::append_trimmed_pair(pairs, "recorded_date_to", args.recorded_to);
    if (args.include_history) {
        pairs.emplace_back("include_history", "true");
    }
    if (args.explain) {
        pairs.emplace_back("explain", "true");
    }
    return pairs;
}

std::int64_t unix_seconds(std::chrono::system_clock::time_point now) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    return seconds < 0 ? 0 : seconds;
}

std::vector<Cell> hit_row(const SearchHit& hit, std::int64_t now) {
    const MemoryRecord& memory = hit.memory;
    return {
        dim_cell(memory.id.value_or("")),
        plain_cell(one_line_truncate(memory.title, 30)),
        score_cell(hit.score),
        dim_cell(one_line_truncate(memory.unit_type, 10)),
        dim_cell(one_line_truncate(memory.source, 14)),
        dim_cell(format_age(memory.created_at_or_metadata(), now)),
        importance_cell(hit.importance),
    };
}

// An empty line, the heading, and {retrieval_trace, fallback_status} from search_metadata (null when
// missing) as pretty JSON.
void print_diagnostics(TextOut& out, const Json& search_metadata) {
    Json diagnostics = Json::object();
    diagnostics["retrieval_trace"] = json_member_or_null(search_metadata, "retrieval_trace");
    diagnostics["fallback_status"] = json_member_or_null(search_metadata, "fallback_status");
    std::ostringstream text;
    write_pretty_json(text, diagnostics);
    out << "\nRetrieval diagnostics (use --json for per-result ranking evidence)\n" << text.view() << '\n';
}

// An empty line, then "Found {total} matches for {query}", an empty line, the table, the diagnostics
// with `explain`, and an empty line. Without hits (whatever the total): the empty line and "No results
// for '{query}'", then the diagnostics with `explain`.
void print_search_text(TextOut& out, std::string_view query, const SearchReply& reply, bool explain, std::int64_t now) {
    out << '\n';
    if (reply.hits.empty()) {
        out << "No results for '" << query << "'\n";
        if (explain) {
            print_diagnostics(out, *reply.search_metadata);
        }
        return;
    }
    out << "Found " << reply.total << " matches for " << query << "\n\n";
    Table table = new_table(out, {"ID", "TITLE", "SCORE", "TYPE", "SOURCE", "AGE", "IMP"});
    for (const auto& hit : reply.hits) {
        table.add_row(hit_row(hit, now));
    }
    out << table << '\n';
    if (explain) {
        print_diagnostics(out, *reply.search_metadata);
    }
    out << '\n';
}

}  // namespace

void memories_search(const cli::MemSearchArgs& args, Context& context) {
    const std::string query = join_with_blanks(args.query);
    const ApiClient& client = context.client();
    const std::optional<std::string> space_id = resolve_space(args.space, args.space_id, client);
    const SearchReply read =
        fetch_search_reply(client, search_query(args, query, space_id), timeouts::kWorkSeconds, args.limit);
    context.emit(
        [&] { return search_output_json(query, read, args.explain); },
        [&](TextOut& out) { print_search_text(out, query, read, args.explain, unix_seconds(context.clock().now())); });
}

}  // namespace tolv
