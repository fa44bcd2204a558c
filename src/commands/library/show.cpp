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
#include "core/json/json_document.h"
#include "core/json/json_read.h"
#include "core/output/unicode_text.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

constexpr std::size_t kSummaryChars = 500;
constexpr std::string_view kSourceMembers[] = {"original_name", "id",           "source_type",  "mime_type",
                                               "lifecycle_state", "version",    "chunk_count",  "memory_count",
                                               "source_url",    "summary"};
constexpr std::string_view kPageMembers[] = {"content", "original_name", "total_length", "returned_length", "offset",
                                             "has_more"};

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

// Takes the content out of `reply`.
SourcePage read_page(Json& reply, std::uint32_t requested_offset) {
    SourcePage page;
    if (reply.is_object()) {
        if (const auto content = reply.find("content"); content != reply.end() && content->is_string()) {
            page.content = std::move(content->get_ref<std::string&>());
        }
    }
    page.original_name = json_str_or_empty(reply, "original_name");
    const auto characters = static_cast<std::int64_t>(char_count(page.content));
    page.total = json_member_i64(reply, "total_length").value_or(characters);
    page.returned = json_member_i64(reply, "returned_length").value_or(characters);
    page.offset = json_member_i64(reply, "offset").value_or(requested_offset);
    page.has_more = json_member_true(reply, "has_more");
    return page;
}

// The page for programs; the content, which may be long, written from where it lies.
void write_page_json(JsonWriter& writer, const SourcePage& page, const std::string& id) {
    Json head = Json::object();
    head["source_id"] = id;
    head["original_name"] = page.original_name;
    head["offset"] = page.offset;
    head["returned_length"] = page.returned;
    head["total_length"] = page.total;
    head["has_more"] = page.has_more;
    writer.begin_object();
    for (const auto& [key, value] : head.items()) {
        writer.key(key);
        writer.value(value);
    }
    writer.key("content");
    writer.string(page.content);
    writer.end();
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
    const JsonDocument reply =
        client.get_document(source_path(args.id, std::nullopt), space_query(space_id), timeouts::kStandardSeconds);
    context.emit_reply(reply.root(),
                       [&](TextOut& out) { print_source(out, reply.root().picked(kSourceMembers), args.id); });
}

void library_read(const cli::LibraryReadArgs& args, Context& context) {
    const ApiClient& client = context.client();
    const auto space_id = resolve_space(args.space, args.space_id, client);
    QueryPairs query;
    query.emplace_back("offset", std::to_string(args.offset));
    query.emplace_back("limit", std::to_string(args.limit));
    http::append_optional_pair(query, "space_id", space_id);
    Json reply = client.get_document(source_path(args.id, std::nullopt) + "/content", query, timeouts::kStandardSeconds)
                     .root()
                     .picked(kPageMembers);
    const SourcePage page = read_page(reply, args.offset);
    if (context.json()) {
        context.write_json([&](JsonWriter& writer) { write_page_json(writer, page, args.id); });
    } else {
        print_page(context.out(), reply, page, args.id);
    }
}

}  // namespace tolv
