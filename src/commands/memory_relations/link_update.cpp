#include <nlohmann/json.hpp>

#include "commands/memories/move_refusal.h"
#include "commands/memory_relations/link_requests.h"
#include "commands/memory_relations/memory_relations.h"
#include "commands/memory_relations/print_memory_link.h"
#include "core/api/api_client.h"
#include "core/output/path_segment.h"

namespace tolv {

void memories_link_update(const cli::MemLinkUpdateArgs& args, const ApiClient& client, bool json, Streams& io) {
    refuse_blank_id(io, json, args.relation_id, "RELATION_ID");
    const Json reply = client.patch_json("/memories/relations/" + encode_path_segment(args.relation_id),
                                         link_update_body(args), kLinkTimeoutSeconds);
    if (json) {
        print_json(io, reply);
    } else {
        print_memory_link(io, reply);
    }
}

}  // namespace tolv
