#include <nlohmann/json.hpp>
#include <ostream>

#include "commands/memories/memories.h"
#include "commands/memories/show_output.h"
#include "core/api/api_client.h"
#include "core/error.h"
#include "core/output/path_segment.h"
#include "core/output/unicode_text.h"
#include "core/space/resolve_space.h"
#include "core/streams.h"

namespace tolv {
namespace {

constexpr unsigned kMemoryShowTimeoutSeconds = 30;
constexpr const char* kBlankIdMessage = "No memory ID provided";

// A blank id would turn into GET /memories/ (the listing), so it is refused before any request.
[[noreturn]] void refuse_blank_id(bool json, Streams& io) {
    if (json) {
        Json refusal = Json::object();
        refusal["error"] = "invalid_input";
        refusal["message"] = kBlankIdMessage;
        print_json(io, refusal);
    } else {
        io.err << "Invalid Input: " << kBlankIdMessage << '\n';
    }
    throw Exit{1};
}

}  // namespace

void memories_show(const cli::MemShowArgs& args, const ApiClient& client, bool json, Streams& io) {
    if (is_blank(args.id)) {
        refuse_blank_id(json, io);
    }
    QueryPairs query;
    if (const auto space_id = resolve_space(args.space, args.space_id, client)) {
        query.emplace_back("space_id", *space_id);
    }
    // The id is one path segment whatever it holds: "/" or ".." must not reach another endpoint.
    const Json memory = client.get_json("/memories/" + encode_path_segment(args.id), query, kMemoryShowTimeoutSeconds);
    if (json) {
        print_json(io, memory_show_json(memory, args.id));
        return;
    }
    print_memory_show_text(io, memory, args.id);
}

}  // namespace tolv
