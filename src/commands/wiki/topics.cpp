// `wiki topics [-n N]`: the wiki's topic clusters, each with the command that opens its page.
#include <nlohmann/json.hpp>

#include "commands/wiki/wiki.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_document.h"
#include "core/json/json_read.h"
#include "core/json/json_string_lists.h"

namespace tolv {
namespace {

// A topic page is addressed by its community_id: the id bare, whatever JSON type the server gave it.
std::string topic_id(const Json& community) {
    const Json* id = json_member(community, "community_id");
    if (id == nullptr) {
        return "?";
    }
    std::string text = compact_json_text(*id);
    const std::size_t first = text.find_first_not_of('"');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of('"') + 1 - first);
}

constexpr std::string_view kShownMembers[] = {"name", "member_count", "community_id"};

void print_topics(TextOut& out, const JsonView& reply) {
    const auto communities = reply.elements("communities");
    out << '\n';
    if (communities.empty()) {
        out << "No topics yet. Run community detection (or `tolv c detect`) to populate them.\n\n";
        return;
    }
    out << "Wiki topics  (" << communities.count() << " found)\n\n";
    for (const JsonView element : communities) {
        // The crystals and entities are only counted.
        const Json community = element.picked(kShownMembers);
        out << "  " << json_member_text(community, "name").value_or("Unnamed") << "  ("
            << json_member_i64(community, "member_count").value_or(0) << " members \u00b7 "
            << element.elements("top_crystals").count() << " crystals \u00b7 "
            << element.elements("top_entities").count() << " entities)\n"
            << "    tolv wiki page topic " << topic_id(community) << '\n';
    }
    out << '\n';
}

}  // namespace

void wiki_topics(const cli::WikiTopicsArgs& args, Context& context) {
    const QueryPairs query{{"community_limit", std::to_string(args.limit)}, {"top_per_community", "5"}};
    const JsonDocument reply = context.client().get_document("/library/wiki-index", query, timeouts::kWorkSeconds);
    context.emit_reply(reply.root(), [&](TextOut& out) { print_topics(out, reply.root()); });
}

}  // namespace tolv
