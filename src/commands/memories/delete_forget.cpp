// `memories forget`: hides one memory from recall and from reads by id, only with --force.
#include <nlohmann/json.hpp>
#include <ostream>

#include "commands/memories/lifecycle_path.h"
#include "commands/memories/lifecycle_refusal.h"
#include "commands/memories/lifecycle_reply.h"
#include "commands/memories/memories.h"
#include "core/api/api_client.h"
#include "core/output/terminal_text.h"
#include "core/space/resolve_space.h"
#include "core/streams.h"

namespace tolv {
namespace {

constexpr unsigned kForgetTimeoutSeconds = 30;

}  // namespace

void memories_forget(const cli::MemForgetArgs& args, const ApiClient& client, bool json, Streams& io) {
    // Unlike memories_delete, --json does not lift this check: a script has to pass --force as
    // well.
    if (!args.force) {
        refuse_memory_command(
            io, json, "confirmation_required", "Confirmation Required",
            "Forgetting hides this memory from everyday recall and explicit reads. Pass --force to confirm.");
    }
    const std::string path = checked_memory_path(args.id, "/forget", io, json);
    // With neither a reason nor a space the body stays an empty object. The space travels in this
    // body, whereas memories_delete sends it as a query pair.
    Json body = Json::object();
    if (args.reason) {
        body["reason"] = *args.reason;
    }
    if (auto space_id = resolve_space(args.space, args.space_id, client)) {
        body["space_id"] = std::move(*space_id);
    }
    // Nothing here catches an Error, so a failed request leaves through the caller and "Forgotten"
    // is printed only once the call has returned.
    const Json reply = client.post_json(path, body, kForgetTimeoutSeconds);
    if (json) {
        print_json(io, reply);
        return;
    }
    // The id is cleaned for the terminal because its text comes from outside the program.
    io.out << "Forgotten: " << sanitize_for_terminal(reply_memory_id(reply, args.id)) << '\n'
           << "  Hidden from recall and explicit by-id reads.\n";
}

}  // namespace tolv
