#include <nlohmann/json.hpp>

#include "commands/memories/memories.h"
#include "commands/memories/search_hits.h"
#include "commands/memories/search_output.h"
#include "commands/memories/search_query.h"
#include "core/api/api_client.h"
#include "core/space/resolve_space.h"

namespace tolv {

void memories_search(const cli::MemSearchArgs& args, const ApiClient& client, bool json, Streams& io) {
    const std::string query = join_query_words(args.query);
    const std::optional<std::string> space_id = resolve_space(args.space, args.space_id, client);
    const Json reply =
        client.get_json(kMemorySearchPath, memory_search_query(args, space_id), kMemorySearchTimeoutSeconds);
    const SearchReply read = read_search_reply(reply);
    if (json) {
        print_json(io, memory_search_output_json(query, read, args));
        return;
    }
    print_search_text(io, query, read, args.explain);
}

}  // namespace tolv
