// `threads list` and `threads search`: one GET each, then a table for people or the flat list items
// for programs. Each thread of a reply is turned into its list item once; the table rows are read from
// the items, so both outputs show the same values with the same fallbacks.
#include <nlohmann/json.hpp>

#include "commands/threads/threads.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/json/json_read.h"
#include "core/json/list_items.h"
#include "core/output/preview.h"
#include "core/output/table_cells.h"
#include "core/output/unicode_text.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

constexpr unsigned kBrowseTimeoutSeconds = 30;

// The items of a reply and the total the server reports (else the number of items).
struct ThreadPage {
    std::vector<Json> items;
    std::int64_t total = 0;
};

ThreadPage read_page(std::span<const Json> threads, std::optional<std::int64_t> total,
                     std::vector<Json> (*to_items)(std::span<const Json>)) {
    ThreadPage page;
    page.items = to_items(threads);
    page.total = total.value_or(static_cast<std::int64_t>(threads.size()));
    return page;
}

const std::string& item_text(const Json& item, const char* key) {
    return item.at(key).get_ref<const std::string&>();
}

std::string item_count(const Json& item, const char* key) {
    return std::to_string(item.at(key).get<std::int64_t>());
}

// The calendar date of an ISO timestamp: the first 10 characters, "-" for an empty text.
std::string date_cell_text(const std::string& date) {
    return date.empty() ? std::string("-") : std::string(first_chars(date, 10));
}

void append_space_pair(QueryPairs& query, const std::optional<std::string>& space,
                       const std::optional<std::string>& space_id, const ApiClient& client) {
    if (auto resolved = resolve_space(space, space_id, client)) {
        query.emplace_back("space_id", std::move(*resolved));
    }
}

// An empty line, the heading, an empty line, the table, the paging footer when the server holds more,
// and an empty line; or "No threads found." alone.
void print_listing(TextOut& out, const ThreadPage& page, const cli::ThreadListArgs& args) {
    if (page.items.empty()) {
        out << "No threads found.\n";
        return;
    }
    out << "\nRecent Threads";
    if (args.source) {
        out << " \u2014 " << *args.source;
    }
    out << "\n\n";
    Table table = new_table(out, {"ID", "TITLE", "MSGS", "SOURCE", "DATE"});
    for (const Json& item : page.items) {
        table.add_row({
            dim_cell(item_text(item, "id")),
            plain_cell(one_line_truncate(item_text(item, "title"), 40)),
            plain_cell(item_count(item, "messages")),
            dim_cell(one_line_truncate(item_text(item, "source"), 10)),
            dim_cell(date_cell_text(item_text(item, "created_at"))),
        });
    }
    out << table << '\n';
    const auto shown = static_cast<std::int64_t>(page.items.size());
    if (page.total > shown) {
        out << "Showing " << std::int64_t{args.offset} + 1 << '-' << std::int64_t{args.offset} + shown << " of "
            << page.total << '\n';
    }
    out << '\n';
}

void print_search(TextOut& out, const ThreadPage& page, const std::string& query) {
    out << '\n';
    if (page.items.empty()) {
        out << "No results for '" << query << "'\n";
        return;
    }
    out << "Found " << page.total << " threads for " << query << "\n\n";
    Table table = new_table(out, {"ID", "TITLE", "MSGS", "HITS", "SOURCE"});
    for (const Json& item : page.items) {
        table.add_row({
            dim_cell(item_text(item, "id")),
            plain_cell(one_line_truncate(item_text(item, "title"), 40)),
            plain_cell(item_count(item, "message_count")),
            plain_cell(item_count(item, "matches")),
            dim_cell(one_line_truncate(item_text(item, "source"), 10)),
        });
    }
    out << table << "\n\n";
}

std::string join_with_blanks(const std::vector<std::string>& words) {
    std::string joined;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) {
            joined += ' ';
        }
        joined += words[i];
    }
    return joined;
}

}  // namespace

void threads_list(const cli::ThreadListArgs& args, Context& context) {
    const ApiClient& client = context.client();
    QueryPairs query{{"limit", std::to_string(args.limit)}, {"offset", std::to_string(args.offset)}};
    if (args.source) {
        query.emplace_back("source", *args.source);
    }
    append_space_pair(query, args.space, args.space_id, client);
    const Json reply = client.get_json("/threads", query, kBrowseTimeoutSeconds);
    std::optional<std::int64_t> total;
    if (const Json* pagination = json_member(reply, "pagination")) {
        total = json_member_i64(*pagination, "total");
    }
    const ThreadPage page = read_page(json_optional_array(reply, "threads"), total, thread_list_items_json);
    context.emit(
        [&] {
            Json output = Json::object();
            output["threads"] = page.items;
            output["total"] = page.total;
            return output;
        },
        [&](TextOut& out) { print_listing(out, page, args); });
}

void threads_search(const cli::ThreadSearchArgs& args, Context& context) {
    const std::string text = join_with_blanks(args.query);
    const ApiClient& client = context.client();
    QueryPairs query{{"query", text}, {"limit", std::to_string(args.limit)}};
    if (args.source) {
        query.emplace_back("source", *args.source);
    }
    append_space_pair(query, args.space, args.space_id, client);
    const Json reply = client.get_json("/threads/search", query, kBrowseTimeoutSeconds);
    const ThreadPage page = read_page(json_optional_array(reply, "threads"), json_member_i64(reply, "total_found"),
                                      thread_search_items_json);
    context.emit(
        [&] {
            Json output = Json::object();
            output["query"] = text;
            output["total"] = page.total;
            output["threads"] = page.items;
            return output;
        },
        [&](TextOut& out) { print_search(out, page, text); });
}

}  // namespace tolv
