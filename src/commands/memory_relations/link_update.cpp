/*
 * Changes an existing memory link by a PATCH to its relation path, then prints the reply as JSON
 * or as a readable link.
 */
#include <nlohmann/json.hpp>

#include "commands/memory_relations/link_requests.h"
#include "commands/memory_relations/memory_relations.h"
#include "commands/memory_relations/print_memory_link.h"
#include "commands/memory_relations/relation_path.h"
#include "core/api/api_client.h"

namespace tolv {

void memories_link_update(const cli::MemLinkUpdateArgs& args, const ApiClient& client, bool json, Streams& io) {
    const std::string path = checked_relation_path(args.relation_id, io, json);
    // The body names only the options given, as link_update_body leaves out the rest.
    const Json reply = client.patch_json(path, link_update_body(args), kLinkTimeoutSeconds);
    if (json) {
        print_json(io, reply);
    } else {
        print_memory_link(io, reply);
    }
}

}  // namespace tolv
