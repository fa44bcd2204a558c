#include <nlohmann/json.hpp>
#include <ostream>

#include "commands/memories/move_refusal.h"
#include "commands/memory_relations/link_requests.h"
#include "commands/memory_relations/memory_relations.h"
#include "core/api/api_client.h"
#include "core/output/path_segment.h"
#include "core/output/terminal_text.h"
#include "core/streams.h"

namespace tolv {

void memories_link_delete(const cli::MemLinkDeleteArgs& args, const ApiClient& client, bool json, Streams& io) {
    refuse_blank_id(io, json, args.relation_id, "RELATION_ID");
    const Json reply =
        client.delete_json("/memories/relations/" + encode_path_segment(args.relation_id), {}, kLinkTimeoutSeconds);
    if (json) {
        print_json(io, reply);
    } else {
        io.out << "Removed: Memory link " << sanitize_for_terminal(args.relation_id) << '\n';
    }
}

}  // namespace tolv
