// `library search-chunks` and `library analyze`: a tool of the server's agent run on one artifact
// through POST /agent/tools/call, and its reply rendered; a tool that reports an error ends the run
// with exit code 1 after its output.
#include <nlohmann/json.hpp>

#include "commands/library/library.h"
#include "commands/library/library_helpers.h"
#include "core/http/timeouts.h"
#include "core/json/json_string_lists.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/json/json_read.h"
#include "core/output/style.h"
#include "core/output/unicode_text.h"
#include "core/output/table.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

// Both commands build an arguments object and pass it to one runner, which adds the Space, posts
// the call and decides whether the command goes on. With --json that runner prints the reply
// itself, so the commands render text only when JSON mode is off. A reply whose status is "error"
// leaves by an exception first, so the renderers never see one. They treat the members they read
// as optional and fall back to the requested ID, a blank cell or a short notice.
constexpr std::size_t kChunkTextChars = 800;

Json call_agent_tool(const ApiClient& client, std::string_view tool, Json arguments) {
    // The tools called here only read; what they answer is shown.
    return client.post_json("/agent/tools/call", agent_tool_call_body(tool, std::move(arguments)),
                            timeouts::kWorkSeconds, ReplyRead::Any);
}

// Resolves the Space into the arguments, calls the tool, and prints the reply with --json; a tool
// that failed ends the run there (with its `failure_label` line in text mode).
Json run_tool(std::string_view tool, Json arguments, const std::optional<std::string>& space,
              const std::optional<std::string>& space_id_option, std::string_view failure_label, Context& context) {
    const ApiClient& client = context.client();
    // Without a resolved Space the member is left out altogether, not sent as null. This has to
    // come before the call, which takes the arguments over by move.
    if (const auto space_id = resolve_space(space, space_id_option, client)) {
        arguments["space_id"] = *space_id;
    }
    Json reply = call_agent_tool(client, tool, std::move(arguments));
    // Only the exact text "error" counts as failure; a reply with no status, or with another one,
    // goes on to be rendered.
    const bool failed = json_member_text(reply, "status") == "error";
    // In JSON mode a failed reply is printed whole like any other, so its error text is not
    // repeated on the error stream.
    if (context.json()) {
        context.print_json(reply);
    } else if (failed) {
        context.err() << failure_label << json_str_or_empty(reply, "error") << '\n';
    }
    // Thrown after the output in both modes, so the reason is visible before the run ends and the
    // caller's rendering is skipped.
    if (failed) {
        throw Exit{1};
    }
    return reply;
}

std::string source_name(const Json& reply, const std::string& id) {
    return std::string(json_member_text(reply, "source_name").value_or(id));
}

void print_chunks(TextOut& out, const Json& reply, const cli::LibrarySearchChunksArgs& args, const Streams& io) {
    const std::string name = source_name(reply, args.id);
    const auto chunks = json_optional_array(reply, "chunks");
    if (chunks.empty()) {
        out << "No chunks matched '" << args.query << "' in " << name << '\n';
        return;
    }
    // The total is printed as the JSON holds it: 5 chunks with total_chunks 42 give "Matched 5 of
    // 42 chunks", and a missing total gives "5 of ?".
    const Json* total = json_member(reply, "total_chunks");
    out << "Matched " << chunks.size() << " of " << (total != nullptr ? compact_json_text(*total) : "?")
        << " chunks in " << name << "\n\n";
    std::size_t position = 0;
    for (const Json& chunk : chunks) {
        // Counts every chunk, also those that carry their own index, so the fallback label is the
        // place in the reply: a third chunk without chunk_index is "match 3".
        ++position;
        const auto index = json_member_i64(chunk, "chunk_index");
        out << (index ? "chunk " + std::to_string(*index) : "match " + std::to_string(position));
        if (const auto score = json_member_f64(chunk, "score")) {
            out << " score=" << paint_score(io, *score);
        }
        out << '\n';
        const std::string text = json_str_or_empty(chunk, "text");
        // Length is measured in characters, not bytes. A text of 799 prints as it is; from 800 on,
        // the first 800 are printed and followed by dots.
        if (char_count(text) >= kChunkTextChars) {
            out << first_chars(text, kChunkTextChars) << "...";
        } else {
            out << text;
        }
        out << "\n\n";
    }
}

// The member `first`, or `second` only when the object has no `first` at all.
const Json* member_or(const Json& object, std::string_view first, std::string_view second) {
    // The result is null when neither name is present, so callers test it before use.
    const Json* value = json_member(object, first);
    return value != nullptr ? value : json_member(object, second);
}

// A missing member or one that is not a string gives empty text, so the table cell stays blank
// instead of the conversion throwing.
std::string text_of(const Json* value) {
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// Joins the statistics the column has, in a fixed order: min 1, max 9 and mean 4.5 give "min=1
// max=9, mean=4.50". A column with none gives an empty summary.
std::string column_summary(const Json& column) {
    std::vector<std::string> parts;
    const Json* min = json_member(column, "min");
    const Json* max = json_member(column, "max");
    // The range is shown only as a pair; if either end is missing or null, both are dropped.
    if (min != nullptr && max != nullptr && !min->is_null() && !max->is_null()) {
        parts.push_back("min=" + json_value_to_text(*min) + " max=" + json_value_to_text(*max));
    }
    if (const auto mean = json_member_f64(column, "mean")) {
        parts.push_back("mean=" + format_decimals(*mean, 2));
    }
    const Json* top = json_member(column, "top");
    if (top != nullptr && !top->is_null()) {
        parts.push_back("top=" + json_value_to_text(*top));
    }
    std::string summary;
    for (const auto& part : parts) {
        // The separator goes in only once there is text before it. This works because each part
        // starts with its key and so is never empty.
        summary += summary.empty() ? "" : ", ";
        summary += part;
    }
    return summary;
}

// Works on an element of "sheets" and equally on a whole reply that describes a single table,
// which is why two spellings of several members are accepted.
void print_sheet(TextOut& out, const Json& sheet) {
    if (const Json* title = member_or(sheet, "sheet_name", "name"); title != nullptr && title->is_string()) {
        out << "\nSheet: " << title->get<std::string>() << '\n';
    }
    if (const Json* rows = member_or(sheet, "row_count", "rows"); rows != nullptr) {
        // A row member that does not read as an integer is skipped without a line.
        if (const auto count = json_as_i64(*rows)) {
            out << "  Rows    " << *count << '\n';
        }
    }
    const Json* columns = json_member(sheet, "columns");
    if (columns == nullptr || !columns->is_array()) {
        return;
    }
    out << "  Columns " << columns->size() << '\n';
    Table table = new_table(out, {"Column", "Type", "Non-null", "Summary"});
    for (const Json& column : *columns) {
        // A count of 0 still prints as "0"; only a missing one leaves the cell empty.
        const Json* count = member_or(column, "non_null_count", "count");
        table.add_row({
            plain_cell(one_line_truncate(text_of(json_member(column, "name")), 22)),
            dim_cell(one_line_truncate(text_of(member_or(column, "dtype", "type")), 10)),
            plain_cell(count != nullptr ? compact_json_text(*count) : std::string()),
            dim_cell(column_summary(column)),
        });
    }
    out << table << '\n';
}

void print_analysis(TextOut& out, const Json& reply, const std::string& id, Context& context) {
    out << '\n' << source_name(reply, id) << '\n';
    // A view into the reply's own elements, so the reply must outlive the loop below.
    std::span<const Json> sheets;
    // A "sheets" array wins even when it is empty; top-level columns are looked at only when there
    // is no such array.
    if (const Json* listed = json_member(reply, "sheets"); listed != nullptr && listed->is_array()) {
        sheets = json_array_elements(*listed);
    } else if (json_member(reply, "columns") != nullptr) {
        // The reply itself becomes a list of one sheet, so both shapes go through the same loop.
        sheets = std::span<const Json>(&reply, 1);
    }
    // With nothing to tabulate, the raw reply is printed even in text mode, so the answer is not
    // lost.
    if (sheets.empty()) {
        out << "Analyzer returned no sheet data\n";
        context.print_json(reply);
        return;
    }
    for (const Json& sheet : sheets) {
        print_sheet(out, sheet);
    }
    out << '\n';
}

}  // namespace

void library_search_chunks(const cli::LibrarySearchChunksArgs& args, Context& context) {
    Json arguments = Json::object();
    arguments["source_id"] = args.id;
    arguments["query"] = args.query;
    arguments["limit"] = args.limit;
    const Json reply =
        run_tool("search_source_chunks", std::move(arguments), args.space, args.space_id, "Search failed: ", context);
    if (!context.json()) {
        print_chunks(context.out(), reply, args, context.streams());
    }
}

void library_analyze(const cli::LibraryAnalyzeArgs& args, Context& context) {
    Json arguments = Json::object();
    arguments["source_id"] = args.id;
    // The member is sent only when at least one column was named; an empty list is never sent.
    if (!args.columns.empty()) {
        arguments["columns"] = args.columns;
    }
    const Json reply =
        run_tool("analyze_source_data", std::move(arguments), args.space, args.space_id, "Analysis failed: ", context);
    // The runner has already printed the reply in JSON mode; rendering here as well would mix text
    // into that output.
    if (!context.json()) {
        print_analysis(context.out(), reply, args.id, context);
    }
}

}  // namespace tolv
