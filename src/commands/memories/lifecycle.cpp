#include <nlohmann/json.hpp>
#include <ostream>

#include "commands/memories/lifecycle_path.h"
#include "commands/memories/lifecycle_reply.h"
#include "commands/memories/memories.h"
#include "core/api/api_client.h"
#include "core/output/terminal_text.h"
#include "core/space/resolve_space.h"
#include "core/streams.h"

namespace tolv {
namespace {

constexpr unsigned kLifecycleTimeoutSeconds = 30;

// Adds the command's Space as the last key of `body`, then POSTs it. With --json the reply is printed
// unchanged and nothing more is to be printed (the result is then none).
std::optional<Json> post_lifecycle_mark(const std::string& path, Json body, const std::optional<std::string>& space,
                                        const std::optional<std::string>& space_id, const ApiClient& client, bool json,
                                        Streams& io) {
    if (auto resolved = resolve_space(space, space_id, client)) {
        body["space_id"] = std::move(*resolved);
    }
    Json reply = client.post_json(path, body, kLifecycleTimeoutSeconds);
    if (json) {
        print_json(io, reply);
        return std::nullopt;
    }
    return reply;
}

}  // namespace

void memories_archive(const cli::MemArchiveArgs& args, const ApiClient& client, bool json, Streams& io) {
    const std::string path = checked_memory_path(args.id, "/archive", io, json);
    Json body = Json::object();
    if (args.reason) {
        body["reason"] = *args.reason;
    }
    const auto reply = post_lifecycle_mark(path, std::move(body), args.space, args.space_id, client, json, io);
    if (!reply) {
        return;
    }
    io.out << "Archived: " << sanitize_for_terminal(reply_memory_id(*reply, args.id)) << '\n'
           << "  Hidden from everyday recall; still audit-readable.\n";
}

void memories_deprecate(const cli::MemDeprecateArgs& args, const ApiClient& client, bool json, Streams& io) {
    const std::string path = checked_memory_path(args.id, "/deprecate", io, json);
    Json body = Json::object();
    if (args.reason) {
        body["reason"] = *args.reason;
    }
    if (args.replacement_memory_id) {
        body["replacement_memory_id"] = *args.replacement_memory_id;
    }
    const auto reply = post_lifecycle_mark(path, std::move(body), args.space, args.space_id, client, json, io);
    if (!reply) {
        return;
    }
    io.out << "Deprecated: " << sanitize_for_terminal(reply_id(*reply, args.id)) << '\n';
    if (args.replacement_memory_id) {
        io.out << "  replacement: " << *args.replacement_memory_id << '\n';
    }
}

void memories_supersede(const cli::MemSupersedeArgs& args, const ApiClient& client, bool json, Streams& io) {
    const std::string path = checked_memory_path(args.old_id, "/supersede", io, json);
    Json body = Json::object();
    body["newer_memory_id"] = args.new_id;
    if (args.reason) {
        body["reason"] = *args.reason;
    }
    const auto reply = post_lifecycle_mark(path, std::move(body), args.space, args.space_id, client, json, io);
    if (!reply) {
        return;
    }
    io.out << "Superseded: " << sanitize_for_terminal(reply_id(*reply, args.old_id)) << '\n'
           << "  replacement: " << args.new_id << '\n';
}

}  // namespace tolv
