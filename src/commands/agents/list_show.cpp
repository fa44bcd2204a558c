// `agents list` and `agents show`: the enrolled identities as a table, or one as its card.
#include <nlohmann/json.hpp>

#include "commands/agents/agents.h"
#include "commands/agents/profiles.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/json/json_filters.h"
#include "core/json/json_read.h"
#include "core/json/json_string_lists.h"
#include "core/output/table_cells.h"

namespace tolv {
namespace {

void print_profiles(TextOut& out, const std::vector<Json>& profiles) {
    if (profiles.empty()) {
        out << "No named agent identities yet.\n"
            << "Connected tools still receive a derived default identity through Context Bundle.\n";
        return;
    }
    Table table = new_table(out, {"ID", "NAME", "ROLE", "DEFAULT SPACE", "SOURCE", "HOST ID", "TAGS"});
    for (const auto& profile : profiles) {
        table.add_row({dim_cell(json_str_or_empty(profile, "id")), json_str_or_empty(profile, "displayName"),
                       profile_role(profile), profile_default_space(profile),
                       dim_cell(json_str_or_empty(profile, "sourceApp")),
                       dim_cell(json_str_or_empty(profile, "hostAgentId")), dim_cell(joined_tags(profile))});
    }
    out << table << '\n';
}

// The message names the id as typed, not its normalised form.
[[noreturn]] void report_agent_not_found(Context& context, const std::string& id) {
    if (context.json()) {
        Json object = Json::object();
        object["error"] = "not_found";
        object["id"] = id;
        context.print_json(object);
    } else {
        context.err() << "Agent Not Found: No agent identity named '" << id << "'.\n"
                      << "Run `tolv agents list` to see configured identities.\n";
    }
    throw Exit{1};
}

}  // namespace

void agents_list(const cli::AgentsList&, Context& context) {
    const Json reply = context.client().get_json("/settings/agent-profiles", {}, kAgentsTimeoutSeconds);
    context.emit([&] { return reply; },
                 [&](TextOut& out) {
                     print_profiles(out, collect_json_objects(json_optional_array(reply, "agentProfiles")));
                 });
}

void agents_show(const cli::AgentsShowArgs& args, Context& context) {
    const auto profile = fetch_agent_profiles(context.client(), args.id);
    if (!profile) {
        report_agent_not_found(context, args.id);
    }
    context.emit([&] { return *profile; }, [&](TextOut& out) { print_agent_profile(out, *profile); });
}

}  // namespace tolv
