// `wiki topics [-n N]`: the wiki's topic clusters, each with the command that opens its page.
#include <nlohmann/json.hpp>

#include "commands/wiki/wiki.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/json/json_text.h"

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

void print_topics(TextOut& out, const Json& reply) {
    const std::span<const Json> communities = json_optional_array(reply, "communities");
    out << '\n';
    if (communities.empty()) {
        out << "No topics yet. Run community detection (or `tolv c detect`) to populate them.\n\n";
        return;
    }
    out << "Wiki topics  (" << communities.size() << " found)\n\n";
    for (const Json& community : communities) {
        out << "  " << json_member_text(community, "name").value_or("Unnamed") << "  ("
            << json_member_i64(community, "member_count").value_or(0) << " members \u00b7 "
            << json_optional_array(community, "top_crystals").size() << " crystals \u00b7 "
            << json_optional_array(community, "top_entities").size() << " entities)\n"
            << "    tolv wiki page topic " << topic_id(community) << '\n';
    }
    out << '\n';
}

}  // namespace

void wiki_topics(const cli::WikiTopicsArgs& args, Context& context) {
    const QueryPairs query{{"community_limit", std::to_string(args.limit)}, {"top_per_community", "5"}};
    const Json reply = context.client().get_json("/library/wiki-index", query, timeouts::kWorkSeconds);
    if (context.json()) {
        context.print_json(reply);
    } else {
        print_topics(context.out(), reply);
    }
}

}  // namespace tolv
