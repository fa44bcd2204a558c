/*
 * Deletes one memory link by its relation id and confirms it, with the raw reply under JSON or a
 * single line of text.
 */
#include <nlohmann/json.hpp>
#include <ostream>

#include "commands/memory_relations/link_requests.h"
#include "commands/memory_relations/memory_relations.h"
#include "commands/memory_relations/relation_path.h"
#include "core/api/api_client.h"
#include "core/output/terminal_text.h"
#include "core/streams.h"

namespace tolv {

void memories_link_delete(const cli::MemLinkDeleteArgs& args, const ApiClient& client, bool json, Streams& io) {
    const std::string path = checked_relation_path(args.relation_id, io, json);
    const Json reply = client.delete_json(path, {}, kLinkTimeoutSeconds);
    if (json) {
        print_json(io, reply);
    } else {
        // The text names the id from the command line and takes nothing from the reply.
        io.out << "Removed: Memory link " << sanitize_for_terminal(args.relation_id) << '\n';
    }
}

}  // namespace tolv
