// `resources get`: GET /resources/resolve with the address as typed and the caller's hints, then the
// body (after the frontmatter when asked), or the reply as it came.
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands/resources/resources.h"
#include "core/http/query_pairs.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_document.h"
#include "core/json/json_read.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

// uri (untrimmed), space_id, the identity hints trimmed and only when not blank, and
// include_working_memory=false only when Working Memory is to be left out.
QueryPairs resolve_query(const cli::ResourceGetArgs& args, const std::optional<std::string>& space_id) {
    QueryPairs pairs;
    pairs.emplace_back("uri", args.uri);
    http::append_optional_pair(pairs, "space_id", space_id);
    http::append_trimmed_pair(pairs, "agent_id", args.agent_id);
    http::append_trimmed_pair(pairs, "source_app", args.source_app);
    http::append_trimmed_pair(pairs, "host_agent_id", args.host_agent_id);
    if (args.no_working_memory) {
        pairs.emplace_back("include_working_memory", "false");
    }
    return pairs;
}

// The frontmatter (when asked) and the body, printed from the reply where it lies: a body of hundreds of
// megabytes is never copied.
void print_resource(TextOut& out, const JsonView& reply, bool frontmatter) {
    if (frontmatter) {
        if (const auto value = reply.find("frontmatter"); value && !value->is_null()) {
            std::ostringstream text;
            write_pretty_json(text, value->to_json());
            out << text.view() << '\n';
        }
    }
    char last = '\0';
    if (const auto body = reply.find("body"); body && body->is_string()) {
        body->text_in_pieces([&](std::string_view piece) {
            out << piece;
            last = piece.back();
        });
    }
    if (last != '\n') {
        out << '\n';
    }
}

}  // namespace

void resources_get(const cli::ResourceGetArgs& args, Context& context) {
    const ApiClient& client = context.client();
    const auto space_id = resolve_space(args.space, args.space_id, client);
    const JsonDocument reply =
        client.get_document("/resources/resolve", resolve_query(args, space_id), timeouts::kStandardSeconds);
    context.emit_reply(reply.root(),
                       [&](TextOut& out) { print_resource(out, reply.root(), args.frontmatter); });
}

}  // namespace tolv
