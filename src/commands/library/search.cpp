// `library search`: GET /sources/search with the query under `q`, then the hits as a table or the
// reply as it came.
#include <nlohmann/json.hpp>

#include "commands/library/library.h"
#include "core/http/query_pairs.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_document.h"
#include "core/json/json_read.h"
#include "core/output/unicode_text.h"
#include "core/output/table.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

QueryPairs search_query(const cli::LibrarySearchArgs& args, const std::optional<std::string>& space_id) {
    QueryPairs pairs;
    pairs.emplace_back("q", args.query);
    pairs.emplace_back("limit", std::to_string(args.limit));
    http::append_optional_pair(pairs, "space_id", space_id);
    for (const auto& label : args.labels) {
        pairs.emplace_back("labels", label);
    }
    return pairs;
}

void print_hits(TextOut& out, const JsonView& reply, const std::string& query) {
    const auto results = reply.elements("results");
    if (results.empty()) {
        out << "No Library artifacts matched '" << query << "'\n";
        return;
    }
    out << "Found " << results.count() << " matches for " << query << "\n\n";
    Table table = new_table(out, {"ID", "TITLE", "TYPE", "SCORE", "SNIPPET"});
    table.set_rows([&](const auto& add) {
        for_each_json_element(results, [&](const Json& hit) {
            add({
                dim_cell(json_str_or_empty(hit, "source_id")),
                plain_cell(one_line_truncate(json_str_or_empty(hit, "title"), 30)),
                dim_cell(one_line_truncate(json_str_or_empty(hit, "source_type"), 12)),
                score_cell(json_member_f64(hit, "score").value_or(0.0)),
                dim_cell(one_line_truncate(json_str_or_empty(hit, "snippet"), 40)),
            });
        });
    });
    out << table << "\n\n";
}

}  // namespace

void library_search(const cli::LibrarySearchArgs& args, Context& context) {
    const ApiClient& client = context.client();
    const auto space_id = resolve_space(args.space, args.space_id, client);
    const JsonDocument reply = client.get_document("/sources/search", search_query(args, space_id), timeouts::kStandardSeconds);
    context.emit_reply(reply.root(), [&](TextOut& out) { print_hits(out, reply.root(), args.query); });
}

}  // namespace tolv
