// `library show` and `library read`: one artifact's details, and one page of its parsed text with the
// way to the next page.
#include <nlohmann/json.hpp>

#include "commands/library/library.h"
#include "commands/library/library_helpers.h"
#include "core/http/query_pairs.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/decimal.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/output/unicode_text.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

constexpr std::size_t kSummaryChars = 500;

QueryPairs space_query(const std::optional<std::string>& space_id) {
    QueryPairs pairs;
    http::append_optional_pair(pairs, "space_id", space_id);
    return pairs;
}

// The artifact's own name when the reply carries one (even an empty one), else the id as typed.
std::string heading(const Json& reply, const std::string& id) {
    return std::string(json_member_text(reply, "original_name").value_or(id));
}

void print_source(TextOut& out, const Json& reply, const std::string& id) {
    out << '\n' << heading(reply, id) << '\n';
    out << "  Artifact ID " << json_str_or_empty(reply, "id") << '\n';
    out << "  Type        " << json_str_or_empty(reply, "source_type") << '\n';
    out << "  MIME        " << json_str_or_empty(reply, "mime_type") << '\n';
    out << "  State       " << json_str_or_empty(reply, "lifecycle_state") << '\n';
    out << "  Version     " << json_str_or_empty(reply, "version") << '\n';
    out << "  Chunks      " << json_member_i64(reply, "chunk_count").value_or(0) << '\n';
    out << "  Memories    " << json_member_i64(reply, "memory_count").value_or(0) << '\n';
    const std::string url = json_str_or_empty(reply, "source_url");
    if (!url.empty()) {
        out << "  URL         " << url << '\n';
    }
    const std::string summary = json_str_or_empty(reply, "summary");
    if (!summary.empty()) {
        out << "\nSummary\n";
        if (char_count(summary) > kSummaryChars) {
            out << first_chars(summary, kSummaryChars) << "...\n";
        } else {
            out << summary << '\n';
        }
    }
    out << '\n';
}

// One page as the reply gives it; lengths the reply leaves out are counted in characters here.
struct SourcePage {
    std::string content;
    std::string original_name;
    std::int64_t offset = 0;
    std::int64_t returned = 0;
    std::int64_t total = 0;
    bool has_more = false;
};

SourcePage read_page(const Json& reply, std::uint32_t requested_offset) {
    SourcePage page;
    page.content = json_str_or_empty(reply, "content");
    page.original_name = json_str_or_empty(reply, "original_name");
    const auto characters = static_cast<std::int64_t>(char_count(page.content));
    page.total = json_member_i64(reply, "total_length").value_or(characters);
    page.returned = json_member_i64(reply, "returned_length").value_or(characters);
    page.offset = json_member_i64(reply, "offset").value_or(requested_offset);
    page.has_more = json_member_true(reply, "has_more");
    return page;
}

Json page_json(const SourcePage& page, const std::string& id) {
    Json object = Json::object();
    object["source_id"] = id;
    object["original_name"] = page.original_name;
    object["offset"] = page.offset;
    object["returned_length"] = page.returned;
    object["total_length"] = page.total;
    object["has_more"] = page.has_more;
    object["content"] = page.content;
    return object;
}

void print_page(TextOut& out, const Json& reply, const SourcePage& page, const std::string& id) {
    const std::int64_t next = saturating_add(page.offset, page.returned);
    out << '\n' << heading(reply, id) << '\n';
    out << "  Artifact ID " << id << '\n';
    out << "  Bytes " << page.offset << ".." << next << " of " << page.total << "\n\n";
    out << page.content << '\n';
    if (page.has_more) {
        out << "\n... " << saturating_sub(page.total, next) << " more characters. Use --offset " << next << " to continue.\n";
    }
}

}  // namespace

void library_show(const cli::LibraryShowArgs& args, Context& context) {
    const ApiClient& client = context.client();
    const auto space_id = resolve_space(args.space, args.space_id, client);
    const Json reply =
        client.get_json(source_path(args.id, std::nullopt), space_query(space_id), timeouts::kStandardSeconds);
    context.emit([&] { return reply; }, [&](TextOut& out) { print_source(out, reply, args.id); });
}

void library_read(const cli::LibraryReadArgs& args, Context& context) {
    const ApiClient& client = context.client();
    const auto space_id = resolve_space(args.space, args.space_id, client);
    QueryPairs query;
    query.emplace_back("offset", std::to_string(args.offset));
    query.emplace_back("limit", std::to_string(args.limit));
    http::append_optional_pair(query, "space_id", space_id);
    const Json reply =
        client.get_json(source_path(args.id, std::nullopt) + "/content", query, timeouts::kStandardSeconds);
    const SourcePage page = read_page(reply, args.offset);
    context.emit([&] { return page_json(page, args.id); }, [&](TextOut& out) { print_page(out, reply, page, args.id); });
}

}  // namespace tolv
