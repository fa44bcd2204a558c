/*
 * Creates a link from one memory to another by a POST to the source memory's relations, then
 * prints the reply as JSON or as a readable link.
 */
#include <nlohmann/json.hpp>

#include "commands/memories/lifecycle_path.h"
#include "commands/memory_relations/link_requests.h"
#include "commands/memory_relations/memory_relations.h"
#include "commands/memory_relations/print_memory_link.h"
#include "core/api/api_client.h"
#include "core/space/resolve_space.h"

namespace tolv {

void memories_link_add(const cli::MemLinkAddArgs& args, const ApiClient& client, bool json, Streams& io) {
    // Only the source id goes into the path; link_create_body puts the target id in the body.
    const std::string path = checked_memory_path(args.source_id, "/relations", io, json);
    const std::optional<std::string> space_id = resolve_space(args.space, args.space_id, client);
    const Json reply = client.post_json(path, link_create_body(args, space_id), kLinkTimeoutSeconds);
    if (json) {
        print_json(io, reply);
    } else {
        print_memory_link(io, reply);
    }
}

}  // namespace tolv
