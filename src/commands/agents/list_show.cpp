// `agents list` and `agents show`: the enrolled identities as a table, or one as its card.
#include <nlohmann/json.hpp>

#include "commands/agents/agents.h"
#include "commands/agents/profiles.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_document.h"
#include "core/json/json_read.h"
#include "core/json/json_string_lists.h"
#include "core/output/table.h"

namespace tolv {
namespace {

// The object elements of "agentProfiles", each built as the table reaches it.
void print_profiles(TextOut& out, const JsonView::Elements& profiles) {
    // A first pass just to learn whether there is an object to show. Elements that are not objects
    // do not count, so a list holding nothing but strings gets the message below and no bare table
    // header.
    bool any = false;
    for_each_json_object(profiles, [&](const JsonView&, const Json&) { any = true; });
    if (!any) {
        out << "No named agent identities yet.\n"
            << "Connected tools still receive a derived default identity through Context Bundle.\n";
        return;
    }
    Table table = new_table(out, {"ID", "NAME", "ROLE", "DEFAULT SPACE", "SOURCE", "HOST ID", "TAGS"});
    // The callback holds `profiles` by reference, which stays valid because the table is written
    // before this function returns.
    table.set_rows([&](const auto& add) {
        // The seven cells have to follow the order of the column titles above.
        for_each_json_object(profiles, [&](const JsonView&, const Json& profile) {
            add({dim_cell(json_str_or_empty(profile, "id")), json_str_or_empty(profile, "displayName"),
                 profile_role(profile), profile_default_space(profile), dim_cell(json_str_or_empty(profile, "sourceApp")),
                 dim_cell(json_str_or_empty(profile, "hostAgentId")), dim_cell(joined_tags(profile))});
        });
    });
    out << table << '\n';
}

// The message names the id as typed, not its normalised form.
[[noreturn]] void report_agent_not_found(Context& context, const std::string& id) {
    // With --json the refusal goes out as an object with "error" and "id"; otherwise it is text on
    // the error stream.
    if (context.json()) {
        Json object = Json::object();
        object["error"] = "not_found";
        object["id"] = id;
        context.print_json(object);
    } else {
        context.err() << "Agent Not Found: No agent identity named '" << id << "'.\n"
                      << "Run `tolv agents list` to see configured identities.\n";
    }
    // The report is already written, so `Exit` is thrown and not an `Error` with a message. Since
    // this never returns, `agents_show` can dereference the profile after its check.
    throw Exit{1};
}

}  // namespace

void agents_list(const cli::AgentsList&, Context& context) {
    const JsonDocument reply = context.client().get_document("/settings/agent-profiles", {}, timeouts::kStandardSeconds);
    // With --json the whole reply is printed, including whatever the table would skip.
    if (context.json()) {
        context.print_json_view(reply.root());
    } else {
        print_profiles(context.out(), reply.root().elements("agentProfiles"));
    }
}

void agents_show(const cli::AgentsShowArgs& args, Context& context) {
    // The lookup normalises the id, so "Design Agent" finds "design-agent". An id that breaks the
    // rule throws before a request is made; a valid one that is not enrolled comes back empty.
    const auto profile = fetch_agent_profiles(context.client(), args.id);
    if (!profile) {
        report_agent_not_found(context, args.id);
    }
    context.emit([&] { return *profile; }, [&](TextOut& out) { print_agent_profile(out, *profile); });
}

}  // namespace tolv
