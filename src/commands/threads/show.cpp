// `threads show`: one page of a thread's messages as a transcript for people, or as one JSON object
// whose messages carry their position in the whole thread.
#include <nlohmann/json.hpp>

#include "commands/threads/message_json.h"
#include "commands/threads/thread_wire.h"
#include "commands/threads/threads.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/output/unicode_text.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

// The thread's own id, an empty one included; else the id asked for.
std::string shown_id(const ThreadLookup& lookup, const cli::ThreadShowArgs& args) {
    return lookup.thread_id.value_or(args.id);
}

std::int64_t total_of(const ThreadLookup& lookup) {
    return lookup.total_messages.value_or(static_cast<std::int64_t>(lookup.messages.size()));
}

Json show_json(const ThreadLookup& lookup, const cli::ThreadShowArgs& args) {
    Json output = Json::object();
    output["id"] = shown_id(lookup, args);
    output["title"] = lookup.title.value_or("");
    output["source"] = lookup.source.value_or("");
    output["created_at"] = lookup.created_at.value_or("");
    output["space_id"] = lookup.space_id.value_or("default");
    output["total_messages"] = total_of(lookup);
    output["message_count"] = lookup.messages.size();
    output["messages"] = collect_indexed_messages_json(lookup.messages, args.offset);
    return output;
}

// The content whole, or with --content-limit L its first L characters and the whole length.
std::string content_text(std::string_view content, const std::optional<std::uint32_t>& limit) {
    if (!limit) {
        return std::string(content);
    }
    const std::size_t length = char_count(content);
    if (length <= *limit) {
        return std::string(content);
    }
    return std::string(first_chars(content, *limit)) + "... (" + std::to_string(length) + " chars)";
}

void print_transcript(TextOut& out, const ThreadLookup& lookup, const cli::ThreadShowArgs& args) {
    const std::string title = lookup.title.value_or("");
    out << '\n' << (title.empty() ? "Untitled" : title) << '\n';
    out << "ID: " << shown_id(lookup, args) << "  Messages: " << total_of(lookup)
        << "  Source: " << lookup.source.value_or("") << "\n\n";
    if (args.offset != 0) {
        out << "... " << args.offset << " earlier messages ...\n\n";
    }
    for (const Json& message : lookup.messages) {
        out << to_upper_full(json_member_text(message, "role").value_or("unknown")) << ":\n";
        out << content_text(json_member_text(message, "content").value_or(""), args.content_limit) << "\n\n";
    }
}

}  // namespace

void threads_show(const cli::ThreadShowArgs& args, Context& context) {
    const std::string path = checked_thread_path(args.id, "", context);
    const ApiClient& client = context.client();
    QueryPairs query{{"limit", std::to_string(args.limit)}};
    if (args.offset != 0) {
        query.emplace_back("offset", std::to_string(args.offset));
    }
    if (auto space_id = resolve_space(args.space, args.space_id, client)) {
        query.emplace_back("space_id", std::move(*space_id));
    }
    const Json reply = client.get_json(path, query, timeouts::kStandardSeconds);
    const ThreadLookup lookup = read_thread_lookup(reply);
    context.emit([&] { return show_json(lookup, args); },
                 [&](TextOut& out) { print_transcript(out, lookup, args); });
}

}  // namespace tolv
