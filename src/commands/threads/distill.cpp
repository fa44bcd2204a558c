// `threads triage` and `threads distill`: the server judges whether a conversation is worth distilling
// into memories, and queues the distillation of a stored thread (only when the triage says so, with
// --triage). The client builds the conversation text, sends the requests and renders the replies.
#include <nlohmann/json.hpp>

#include "commands/threads/thread_wire.h"
#include "commands/threads/threads.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "command_kit/list_items.h"

namespace tolv {
namespace {

struct TriageVerdict {
    bool should_distill = false;  // only the JSON true
    std::string reason;
};

TriageVerdict triage(const std::string& conversation, Context& context, Json* reply_out = nullptr) {
    Json body = Json::object();
    body["thread_content"] = "";
    // A verdict read, not a write: what came is shown as before.
    Json reply = context.client().post_json_with_text("/memories/distill/triage", body, "thread_content", conversation,
                                                      timeouts::kWorkSeconds, ReplyRead::Any);
    TriageVerdict verdict;
    const Json* should = json_member(reply, "should_distill");
    verdict.should_distill = should != nullptr && should->is_boolean() && should->get<bool>();
    verdict.reason = json_str_or_empty(reply, "reason");
    if (reply_out != nullptr) {
        *reply_out = std::move(reply);
    }
    return verdict;
}

// The conversation text of triage: --content, else the file, else the stored thread.
std::string triage_conversation(const cli::ThreadTriageArgs& args, Context& context) {
    if (args.content) {
        return *args.content;
    }
    if (args.file) {
        return read_utf8_file(context.fs(), *args.file);
    }
    if (args.thread_id) {
        const std::string path = checked_thread_path(*args.thread_id, "", context);
        const Json reply = context.client().get_json(path, {}, timeouts::kStandardSeconds);
        return thread_transcript_text(read_thread_lookup(reply).messages);
    }
    throw Error("provide a thread id, --content, or --file");
}

}  // namespace

std::string thread_transcript_text(std::span<const Json> messages) {
    const std::vector<std::string> lines = format_message_lines(messages);
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            text += "\n\n";
        }
        text += lines[i];
    }
    return text;
}

void threads_triage(const cli::ThreadTriageArgs& args, Context& context) {
    const std::string conversation = triage_conversation(args, context);
    Json reply;
    const TriageVerdict verdict = triage(conversation, context, &reply);
    context.emit([&] { return reply; },
                 [&](TextOut& out) {
                     out << (verdict.should_distill ? "Worth distilling" : "Not worth distilling") << " \u2014 "
                         << verdict.reason << '\n';
                 });
}

void threads_distill(const cli::ThreadDistillArgs& args, Context& context) {
    const std::string path = checked_thread_path(args.thread_id, "", context);
    const Json stored = context.client().get_json(path, {}, timeouts::kStandardSeconds);
    const ThreadLookup lookup = read_thread_lookup(stored);
    if (lookup.messages.empty()) {
        if (context.json()) {
            Json object = Json::object();
            object["error"] = "empty_thread";
            object["thread_id"] = args.thread_id;
            context.print_json(object);
        } else {
            context.err() << "Empty Thread: No messages in " << args.thread_id << '\n';
        }
        throw Exit{1};
    }
    const std::string conversation = thread_transcript_text(lookup.messages);
    if (args.triage) {
        const TriageVerdict verdict = triage(conversation, context);
        if (!verdict.should_distill) {
            context.emit(
                [&] {
                    Json output = Json::object();
                    output["skipped"] = true;
                    output["reason"] = verdict.reason;
                    output["thread_id"] = args.thread_id;
                    return output;
                },
                [&](TextOut& out) { out << "Skipped \u2014 " << verdict.reason << '\n'; });
            return;
        }
        if (!context.json()) {
            context.out() << "Triage passed \u2014 " << verdict.reason << '\n';
        }
    }

    Json body = Json::object();
    body["thread_id"] = args.thread_id;
    // The reply nests the thread under "thread"; a title at the top level is the older shape.
    body["thread_title"] = lookup.title.value_or(lookup.top_title.value_or(""));
    body["distillation_type"] = args.distillation_type;
    const Json reply = context.client().post_json("/memories/distill/schedule", body, timeouts::kStandardSeconds);
    const Json* enqueued_value = json_member(reply, "enqueued");
    const bool enqueued = enqueued_value != nullptr && enqueued_value->is_boolean() && enqueued_value->get<bool>();
    const std::string task_id(json_member_text(reply, "task_id").value_or("?"));
    context.emit([&] { return reply; },
                 [&](TextOut& out) {
                     if (enqueued) {
                         out << "Queued background distillation for " << args.thread_id << '\n';
                         out << "  task_id=" << task_id << " (memories appear once the task runs)\n";
                     } else {
                         out << "Distillation NOT enqueued for " << args.thread_id
                             << " (background scheduler is not running)\n";
                         out << "  task_id=" << task_id << '\n';
                     }
                 });
    // Nothing was queued: the command did not do what was asked.
    if (!enqueued) {
        throw Exit{1};
    }
}

}  // namespace tolv
