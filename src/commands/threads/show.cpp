// `threads show`: one page of a thread's messages as a transcript for people, or as one JSON object
// whose messages carry their position in the whole thread.
#include <nlohmann/json.hpp>

#include "commands/threads/message_json.h"
#include "commands/threads/thread_wire.h"
#include "commands/threads/threads.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_document.h"
#include "core/json/json_read.h"
#include "core/output/unicode_text.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

// The thread's own id, an empty one included; else the id asked for.
std::string shown_id(const ThreadLookup& lookup, const cli::ThreadShowArgs& args) {
    return lookup.thread_id.value_or(args.id);
}

// The thread of a reply held as it came: its texts read, its messages left where they lie.
struct ShownThread {
    ThreadLookup lookup;  // without messages
    // Views into the reply document rather than copies, so that document has to outlive this
    // struct.
    JsonView::Elements messages;
    std::size_t message_count = 0;
};

ShownThread read_shown_thread(const JsonView& reply) {
    ShownThread shown;
    shown.lookup = read_thread_lookup(reply.picked_scalars({{"thread", "thread_id"},
                                                            {"thread", "title"},
                                                            {"thread", "source"},
                                                            {"thread", "created_at"},
                                                            {"thread", "space_id"},
                                                            {"title"},
                                                            {"total_messages"}}));
    shown.messages = reply.elements("messages");
    shown.message_count = shown.messages.count();
    return shown;
}

// The server's total covers the whole thread; the page's own count stands in when the reply gives
// none. For 50 messages fetched out of 200, this is 200 while message_count is 50.
std::int64_t total_of(const ShownThread& shown) {
    return shown.lookup.total_messages.value_or(static_cast<std::int64_t>(shown.message_count));
}

// The thread for programs, each message written as it is reached.
void write_show_json(JsonWriter& writer, const ShownThread& shown, const cli::ThreadShowArgs& args) {
    const ThreadLookup& lookup = shown.lookup;
    // Absent texts become "" and an absent space becomes "default", so a program reading the
    // output finds each of these keys whatever the reply left out.
    Json head = Json::object();
    head["id"] = shown_id(lookup, args);
    head["title"] = lookup.title.value_or("");
    head["source"] = lookup.source.value_or("");
    head["created_at"] = lookup.created_at.value_or("");
    head["space_id"] = lookup.space_id.value_or("default");
    head["total_messages"] = total_of(shown);
    head["message_count"] = shown.message_count;
    writer.begin_object();
    for (const auto& [key, value] : head.items()) {
        writer.key(key);
        writer.value(value);
    }
    writer.key("messages");
    writer.begin_array();
    // Positions count from the start of the thread, not of the page: with an offset of 40 the
    // first message is given 40 and the next 41.
    std::uint64_t position = args.offset;
    for_each_json_element(shown.messages, [&](const Json& message) {
        // The shared helper takes a span, so each message is passed as a span of one and front()
        // takes its single result.
        writer.value(collect_indexed_messages_json(std::span<const Json>(&message, 1), position++).front());
    });
    // The first end closes the messages array, the second the object around it.
    writer.end();
    writer.end();
}

// The content whole, or with --content-limit L its first L characters and the whole length.
std::string content_text(std::string_view content, const std::optional<std::uint32_t>& limit) {
    if (!limit) {
        return std::string(content);
    }
    // Both numbers count characters, not bytes, so a cut does not split a multi-byte character.
    // With a limit of 5, "Hello world" becomes "Hello... (11 chars)", while a text of exactly 5
    // characters stays whole.
    const std::size_t length = char_count(content);
    if (length <= *limit) {
        return std::string(content);
    }
    return std::string(first_chars(content, *limit)) + "... (" + std::to_string(length) + " chars)";
}

void print_transcript(TextOut& out, const ShownThread& shown, const cli::ThreadShowArgs& args) {
    const ThreadLookup& lookup = shown.lookup;
    const std::string title = lookup.title.value_or("");
    // An empty title is shown like an absent one; the JSON form keeps it as "".
    out << '\n' << (title.empty() ? "Untitled" : title) << '\n';
    out << "ID: " << shown_id(lookup, args) << "  Messages: " << total_of(shown)
        << "  Source: " << lookup.source.value_or("") << "\n\n";
    if (args.offset != 0) {
        out << "... " << args.offset << " earlier messages ...\n\n";
    }
    // Messages are turned into Json one at a time, so a long page is not held in memory a second
    // time.
    for (const JsonView element : shown.messages) {
        const Json message = element.to_json();
        out << to_upper_full(json_member_text(message, "role").value_or("unknown")) << ":\n";
        out << content_text(json_member_text(message, "content").value_or(""), args.content_limit) << "\n\n";
    }
}

}  // namespace

void threads_show(const cli::ThreadShowArgs& args, Context& context) {
    // Comes first so that a blank id is refused before the space is resolved or the thread is
    // requested.
    const std::string path = checked_thread_path(args.id, "", context);
    const ApiClient& client = context.client();
    QueryPairs query{{"limit", std::to_string(args.limit)}};
    if (args.offset != 0) {
        query.emplace_back("offset", std::to_string(args.offset));
    }
    if (auto space_id = resolve_space(args.space, args.space_id, client)) {
        query.emplace_back("space_id", std::move(*space_id));
    }
    // Must stay a named local until the output is written, because shown refers into it.
    const JsonDocument reply = client.get_document(path, query, timeouts::kStandardSeconds);
    const ShownThread shown = read_shown_thread(reply.root());
    if (context.json()) {
        context.write_json([&](JsonWriter& writer) { write_show_json(writer, shown, args); });
    } else {
        print_transcript(context.out(), shown, args);
    }
}

}  // namespace tolv
