// `library list` (and `library` alone): GET /sources with the filters, then the artifacts as a table
// or the reply as it came.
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

// limit, offset (always 0: the listing has no paging option), source_type, lifecycle_state, space_id,
// then one labels pair per label.
QueryPairs list_query(const cli::LibraryListArgs& args, const std::optional<std::string>& space_id) {
    QueryPairs pairs;
    pairs.emplace_back("limit", std::to_string(args.limit));
    pairs.emplace_back("offset", "0");
    http::append_optional_pair(pairs, "source_type", args.source_type);
    http::append_optional_pair(pairs, "lifecycle_state", args.lifecycle_state);
    http::append_optional_pair(pairs, "space_id", space_id);
    // Labels are not joined: "a" and "b" become two pairs, both named "labels", in the order
    // given.
    for (const auto& label : args.labels) {
        pairs.emplace_back("labels", label);
    }
    return pairs;
}

void print_sources(TextOut& out, const JsonView& reply) {
    const auto sources = reply.elements("sources");
    // Returning here also skips the total, so an empty list prints the same line whatever "total"
    // says.
    if (sources.empty()) {
        out << "No artifacts in Library\n";
        return;
    }
    Table table = new_table(out, {"ID", "NAME", "TYPE", "STATE", "CHUNKS", "MEM"});
    // The rows come through a callback that holds sources by reference; sources is declared before
    // table and so outlives it. Names are cut to 30, types to 14 and states to 10, and a count the
    // artifact does not give shows as 0.
    table.set_rows([&](const auto& add) {
        for_each_json_element(sources, [&](const Json& source) {
            add({
                dim_cell(json_str_or_empty(source, "id")),
                plain_cell(one_line_truncate(json_str_or_empty(source, "original_name"), 30)),
                dim_cell(one_line_truncate(json_str_or_empty(source, "source_type"), 14)),
                plain_cell(one_line_truncate(json_str_or_empty(source, "lifecycle_state"), 10)),
                plain_cell(std::to_string(json_member_i64(source, "chunk_count").value_or(0))),
                plain_cell(std::to_string(json_member_i64(source, "memory_count").value_or(0))),
            });
        });
    });
    out << '\n' << table << '\n';
    const auto rows = static_cast<std::int64_t>(sources.count());
    // Without a "total" the row count stands in, which makes the test below false and drops the
    // remark. With 20 rows and a total of 57 it prints "Showing 20 of 57"; a total of 20 prints
    // nothing.
    const std::int64_t total = json_member_i64(reply.picked_scalars({{"total"}}), "total").value_or(rows);
    if (total > rows) {
        out << "\nShowing " << rows << " of " << total << '\n';
    }
    out << '\n';
}

}  // namespace

void library_list(const cli::LibraryListArgs& args, Context& context) {
    const ApiClient& client = context.client();
    // Has to come before the request, whose query carries the resolved ID rather than what was
    // typed.
    const auto space_id = resolve_space(args.space, args.space_id, client);
    const JsonDocument reply = client.get_document("/sources", list_query(args, space_id), timeouts::kStandardSeconds);
    // The root is passed on as a view and the lambda reads it again, so reply must stay alive
    // until emit_reply returns. The table is drawn only if the lambda is called.
    context.emit_reply(reply.root(), [&](TextOut& out) { print_sources(out, reply.root()); });
}

}  // namespace tolv
