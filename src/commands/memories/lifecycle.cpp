// `memories archive`, `forget`, `deprecate` and `supersede`: one POST that marks one memory. With
// --json the server's reply is printed unchanged; else one confirmation naming the memory.
#include <nlohmann/json.hpp>

#include "commands/memories/memories.h"
#include "commands/memories/request_parts.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

// The reply's "id" when it is a string, else `fallback`.
std::string reply_id(const Json& reply, std::string_view fallback) {
    return std::string(json_member_text(reply, "id").value_or(fallback));
}

// The reply's "memory_id" when it is a string, else its "id", else `fallback`.
std::string reply_memory_id(const Json& reply, std::string_view fallback) {
    if (auto memory_id = json_member_text(reply, "memory_id")) {
        return std::string(*memory_id);
    }
    return reply_id(reply, fallback);
}

// Adds the command's Space as the last key of `body`, POSTs it and prints the reply with --json.
// `print_text` prints the confirmation from the reply otherwise.
template <class PrintText>
void post_mark(Context& context, const std::string& path, Json body, const std::optional<std::string>& space,
               const std::optional<std::string>& space_id, PrintText&& print_text) {
    const ApiClient& client = context.client();
    if (auto resolved = resolve_space(space, space_id, client)) {
        body["space_id"] = std::move(*resolved);
    }
    const Json reply = client.post_json(path, body, timeouts::kStandardSeconds);
    context.emit([&] { return reply; }, [&](TextOut& out) { print_text(out, reply); });
}

}  // namespace

void memories_archive(const cli::MemArchiveArgs& args, Context& context) {
    const std::string path = checked_memory_path(args.id, "/archive", context);
    Json body = Json::object();
    if (args.reason) {
        body["reason"] = *args.reason;
    }
    post_mark(context, path, std::move(body), args.space, args.space_id, [&](TextOut& out, const Json& reply) {
        out << "Archived: " << reply_memory_id(reply, args.id) << '\n'
            << "  Hidden from everyday recall; still audit-readable.\n";
    });
}

// Forgetting hides a memory from recall and from reads by id, so it needs --force.
void memories_forget(const cli::MemForgetArgs& args, Context& context) {
    if (!args.force) {
        context.refuse("confirmation_required", "Confirmation Required",
                       "Forgetting hides this memory from everyday recall and explicit reads. Pass --force to "
                       "confirm.");
    }
    const std::string path = checked_memory_path(args.id, "/forget", context);
    Json body = Json::object();
    if (args.reason) {
        body["reason"] = *args.reason;
    }
    post_mark(context, path, std::move(body), args.space, args.space_id, [&](TextOut& out, const Json& reply) {
        out << "Forgotten: " << reply_memory_id(reply, args.id) << '\n'
            << "  Hidden from recall and explicit by-id reads.\n";
    });
}

void memories_deprecate(const cli::MemDeprecateArgs& args, Context& context) {
    const std::string path = checked_memory_path(args.id, "/deprecate", context);
    Json body = Json::object();
    if (args.reason) {
        body["reason"] = *args.reason;
    }
    if (args.replacement_memory_id) {
        body["replacement_memory_id"] = *args.replacement_memory_id;
    }
    post_mark(context, path, std::move(body), args.space, args.space_id, [&](TextOut& out, const Json& reply) {
        out << "Deprecated: " << reply_id(reply, args.id) << '\n';
        if (args.replacement_memory_id) {
            out << "  replacement: " << *args.replacement_memory_id << '\n';
        }
    });
}

void memories_supersede(const cli::MemSupersedeArgs& args, Context& context) {
    const std::string path = checked_memory_path(args.old_id, "/supersede", context);
    Json body = Json::object();
    body["newer_memory_id"] = args.new_id;
    if (args.reason) {
        body["reason"] = *args.reason;
    }
    post_mark(context, path, std::move(body), args.space, args.space_id, [&](TextOut& out, const Json& reply) {
        out << "Superseded: " << reply_id(reply, args.old_id) << '\n' << "  replacement: " << args.new_id << '\n';
    });
}

}  // namespace tolv
