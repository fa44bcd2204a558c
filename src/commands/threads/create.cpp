// `threads create`: a new thread from a file the server reads itself (POST /threads/from-file), from
// messages typed as JSON, or from one user message (POST /threads); then a short summary of it.
#include <nlohmann/json.hpp>

#include "commands/threads/thread_wire.h"
#include "commands/threads/threads.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/output/unicode_text.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

// Both ways of creating a thread end in the same step: the reply to a POST is reduced to this
// struct by the reader for that reply's shape, and print_created_thread turns it into a summary or
// a failure. threads_create resolves the Space first, then puts a file before typed messages and
// typed messages before a single content text. Where a reply leaves out the title or the Space,
// the reader fills in what the command asked for.
struct CreatedThread {
    bool success = true;
    std::string id;
    std::string title;
    std::int64_t messages = 0;
    std::string space_id;
};

// Returns a copy, so the result outlives both the reply and a temporary fallback such as the
// value_or("default") strings passed below.
std::string text_or(const Json& value, std::string_view key, std::string_view fallback) {
    return std::string(json_member_text(value, key).value_or(fallback));
}

// A reply whose "success" is the JSON false did not create the thread, whatever else it says.
bool reply_refused(const Json& reply) {
    // A missing "success", or one that is not a boolean, such as the string "false", does not
    // count as a refusal.
    const Json* success = json_member(reply, "success");
    return success != nullptr && success->is_boolean() && !success->get<bool>();
}

// Reads the flat reply, with its fields at the top level. No id was chosen on this side, so a
// reply without "thread_id" leaves the id empty.
CreatedThread read_from_file_reply(const Json& reply, const cli::ThreadCreateArgs& args,
                                   const std::optional<std::string>& space_id) {
    CreatedThread created;
    created.success = !reply_refused(reply);
    created.id = text_or(reply, "thread_id", "");
    created.title = text_or(reply, "title", args.title);
    created.messages = json_member_i64(reply, "message_count").value_or(0);
    // "default" is only what the summary shows when neither the reply nor the command names a
    // Space; the request itself then carried no space_id.
    created.space_id = text_or(reply, "space_id", space_id.value_or("default"));
    return created;
}

// Here the fields sit under "thread", while "success" and "messages" are read from the top level.
// thread_id is the id that was sent, so the summary has one even if the reply omits it.
CreatedThread read_create_reply(const Json& reply, const std::string& thread_id, const cli::ThreadCreateArgs& args,
                                const std::optional<std::string>& space_id) {
    // Every value read from a missing "thread" counts as absent.
    const Json no_thread;
    const Json* found = json_member(reply, "thread");
    const Json& thread = found != nullptr ? *found : no_thread;
    CreatedThread created;
    created.success = !reply_refused(reply);
    created.id = text_or(thread, "thread_id", thread_id);
    created.title = text_or(thread, "title", args.title);
    // Counts the messages in the reply, not those that were sent.
    created.messages = static_cast<std::int64_t>(json_optional_array(reply, "messages").size());
    created.space_id = text_or(thread, "space_id", space_id.value_or("default"));
    return created;
}

Json created_json(const CreatedThread& created) {
    Json output = Json::object();
    output["success"] = created.success;
    output["id"] = created.id;
    output["title"] = created.title;
    output["messages"] = created.messages;
    output["space_id"] = created.space_id;
    return output;
}

// The summary, or for a refused create the server's reason and exit code 1 (under --json the summary
// with "success": false and the reason as "message").
void print_created_thread(const CreatedThread& created, const Json& reply, Context& context) {
    if (!created.success) {
        std::string message = reply_failure_message(reply, "the server did not create the thread");
        if (context.json()) {
            Json output = created_json(created);
            output["message"] = std::move(message);
            context.print_json(output);
            // The reason is already in the printed object, so only the exit code is left to pass
            // on.
            throw Exit{1};
        }
        throw Error(std::move(message));
    }
    context.emit([&] { return created_json(created); },
                 [&](TextOut& out) {
                     out << "Created: " << created.id << '\n';
                     out << "  title: " << created.title << '\n';
                     out << "  messages: " << created.messages << '\n';
                 });
}

// Sends neither args.thread_id nor args.source; the new thread's id is known only from the reply.
void create_from_file(const std::string& file, const cli::ThreadCreateArgs& args,
                      const std::optional<std::string>& space_id, Context& context) {
    Json body = Json::object();
    // The server opens the file itself, so a path relative to this process's directory would not
    // do.
    body["file_path"] = canonical_file_path(file, context);
    body["format"] = "auto";
    body["title"] = args.title;
    // Left out rather than sent as null when no Space was chosen; the other request does the same.
    if (space_id) {
        body["space_id"] = *space_id;
    }
    const Json reply = context.client().post_json("/threads/from-file", body, timeouts::kWorkSeconds, ReplyRead::Result);
    print_created_thread(read_from_file_reply(reply, args, space_id), reply, context);
}

}  // namespace

void threads_create(const cli::ThreadCreateArgs& args, Context& context) {
    const auto space_id = resolve_space(args.space, args.space_id, context.client());
    if (args.file) {
        create_from_file(*args.file, args, space_id, context);
        return;
    }
    std::vector<Json> messages;
    if (args.messages) {
        messages = parse_messages_json(*args.messages, context);
    } else if (args.content) {
        Json message = Json::object();
        message["role"] = "user";
        message["content"] = *args.content;
        messages.push_back(std::move(message));
    } else {
        // Control must not go on from here: messages is still empty, and the code below would post
        // a thread without any.
        context.refuse("missing_content", "Missing Content", "Provide --content, --messages, or --file");
    }
    // An id of nothing but white space counts as not given: " abc " is sent as "abc", while "   "
    // leads to a generated id. The view points into args, and the next statement copies it.
    const std::string_view given_id = args.thread_id ? trim_white_space(*args.thread_id) : std::string_view();
    const std::string thread_id =
        given_id.empty() ? generate_thread_id(args.title, context.clock()) : std::string(given_id);

    Json body = Json::object();
    body["thread_id"] = thread_id;
    body["title"] = args.title;
    body["messages"] = std::move(messages);
    body["source"] = args.source;
    if (space_id) {
        body["space_id"] = *space_id;
    }
    const Json reply = context.client().post_json("/threads", body, timeouts::kWorkSeconds, ReplyRead::Result);
    print_created_thread(read_create_reply(reply, thread_id, args, space_id), reply, context);
}

}  // namespace tolv
