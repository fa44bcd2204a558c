// `threads list` and `threads search`: one GET each, then a table for people or the flat list items
// for programs. Each thread of a reply is turned into its list item once; the table rows are read from
// the items, so both outputs show the same values with the same fallbacks.
#include <nlohmann/json.hpp>

#include "commands/threads/threads.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/bounded_json.h"
#include "core/json/json_read.h"
#include "command_kit/list_items.h"
#include "core/json/text_lists.h"
#include "core/output/unicode_text.h"
#include "core/output/table.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

// The items of a reply and the total the server reports (else the number of threads it sent).
struct ThreadPage {
    std::vector<Json> items;
    std::int64_t received = 0;  // threads in the reply, kept or not
    std::int64_t total = 0;
};

constexpr std::string_view kListMembers[] = {"threads", "pagination"};
constexpr std::string_view kSearchMembers[] = {"threads", "total_found"};
constexpr std::string_view kThreadMembers[] = {"id", "title", "messages", "source", "date", "created_at", "space_id"};
constexpr std::string_view kHitMembers[] = {"thread_id",     "id",
                                            "title",         "message_count",
                                            "total_matches", "matched_messages_count",
                                            "source",        "space_id"};

// GET `path`: each thread of the reply's "threads" turned into its list item as it is read, the first
// `limit` kept; the others are counted. Hands back the reply without the threads.
Json fetch_page(const ApiClient& client, std::string_view path, const QueryPairs& query, std::uint32_t limit,
                std::span<const std::string_view> root_members, std::span<const std::string_view> thread_members,
                std::vector<Json> (*to_items)(std::span<const Json>), ThreadPage& page) {
    std::int64_t received = 0;
    JsonSelection selection;
    selection.root_keys = root_members;
    selection.list_key = "threads";
    selection.element_keys = thread_members;
    selection.on_element = [&](Json&& thread) {
        ++received;
        if (page.items.size() < limit) {
            page.items.push_back(std::move(to_items(std::span<const Json>(&thread, 1)).front()));
        }
        return true;
    };
    Json reply = client.get_json_selected(path, query, timeouts::kStandardSeconds, selection);
    const Json* threads = json_member(reply, "threads");
    if (threads == nullptr || !threads->is_array()) {
        page.items.clear();
        received = 0;
    }
    page.received = received;
    page.total = received;
    return reply;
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
    // The server holds more than this reply: a reply that sent more than the limit (only the limit is
    // shown) without a paging total has no footer, for its count is of this reply alone.
    const auto shown = static_cast<std::int64_t>(page.items.size());
    if (page.total > page.received) {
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

}  // namespace

void threads_list(const cli::ThreadListArgs& args, Context& context) {
    const ApiClient& client = context.client();
    QueryPairs query{{"limit", std::to_string(args.limit)}, {"offset", std::to_string(args.offset)}};
    if (args.source) {
        query.emplace_back("source", *args.source);
    }
    append_space_pair(query, args.space, args.space_id, client);
    ThreadPage page;
    const Json reply =
        fetch_page(client, "/threads", query, args.limit, kListMembers, kThreadMembers, thread_list_items_json, page);
    if (const Json* pagination = json_member(reply, "pagination")) {
        page.total = json_member_i64(*pagination, "total").value_or(page.total);
    }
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
    ThreadPage page;
    const Json reply = fetch_page(client, "/threads/search", query, args.limit, kSearchMembers, kHitMembers,
                                  thread_search_items_json, page);
    page.total = json_member_i64(reply, "total_found").value_or(page.total);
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
