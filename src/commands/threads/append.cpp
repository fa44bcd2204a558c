// `threads append`: messages added at the end of an existing thread, from a file the server reads
// itself, from messages typed as JSON, or one message of a chosen role; the server may skip messages
// it already holds and check the count the thread should have before the append.
#include <nlohmann/json.hpp>

#include "commands/threads/thread_wire.h"
#include "commands/threads/threads.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"

namespace tolv {
namespace {

struct AppendResult {
    bool success = true;  // the reply's "success" when a boolean
    std::int64_t messages_added = 0;
    std::int64_t total_messages = 0;
    Json append_mode;  // as received; null when missing
};

AppendResult read_append_reply(const Json& reply) {
    AppendResult result;
    if (const Json* success = json_member(reply, "success"); success != nullptr && success->is_boolean()) {
        result.success = success->get<bool>();
    }
    result.messages_added = json_member_i64(reply, "messages_added").value_or(0);
    result.total_messages = json_member_i64(reply, "total_messages").value_or(0);
    if (const Json* mode = json_member(reply, "append_mode")) {
        result.append_mode = *mode;
    }
    return result;
}

Json append_json(const AppendResult& result, const cli::ThreadAppendArgs& args, bool deduplicate) {
    Json output = Json::object();
    output["success"] = result.success;
    output["id"] = args.id;
    output["messages_added"] = result.messages_added;
    output["total_messages"] = result.total_messages;
    output["deduplicate"] = deduplicate;
    output["append_mode"] = result.append_mode;
    return output;
}

}  // namespace

void threads_append(const cli::ThreadAppendArgs& args, Context& context) {
    const std::string path = checked_thread_path(args.id, "/append", context);
    const bool deduplicate = !args.no_deduplicate;
    Json body = Json::object();
    body["deduplicate"] = deduplicate;
    if (args.idempotency_key) {
        body["idempotency_key"] = *args.idempotency_key;
    }
    if (args.expected_message_count) {
        body["expected_message_count"] = *args.expected_message_count;
    }
    if (args.file) {
        body["file_path"] = canonical_file_path(*args.file, context);
        body["format"] = args.format;
    } else if (args.messages) {
        body["messages"] = parse_messages_json(*args.messages, context);
    } else if (args.content) {
        Json message = Json::object();
        message["role"] = args.role;
        message["content"] = *args.content;
        body["messages"] = Json::array({std::move(message)});
    } else {
        context.refuse("missing_content", "Missing Content", "Provide --messages, --content, or --file");
    }

    const Json reply = context.client().post_json(path, body, timeouts::kWorkSeconds, ReplyRead::Result);
    const AppendResult result = read_append_reply(reply);
    // A reply whose "success" is false added nothing that can be relied on: the command failed.
    if (!result.success) {
        std::string message = reply_failure_message(reply, "the server did not append the messages");
        if (context.json()) {
            Json output = append_json(result, args, deduplicate);
            output["message"] = std::move(message);
            context.print_json(output);
            throw Exit{1};
        }
        throw Error(std::move(message));
    }
    context.emit([&] { return append_json(result, args, deduplicate); },
                 [&](TextOut& out) {
                     out << "Appended: " << args.id << '\n';
                     out << "  added: " << result.messages_added << ", total: " << result.total_messages << '\n';
                 });
}

}  // namespace tolv
