// `context` (and `context read`): the session-start bundle of one agent identity, after the server was
// asked to know that identity.
#include <nlohmann/json.hpp>

#include "commands/context/args.h"
#include "commands/context/bundle.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/json/json_document.h"
#include "core/env.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/output/quoted_literal.h"
#include "core/output/unicode_text.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

// The option as typed (even empty), else the variable when it is set, valid text and not empty.
std::optional<std::string> option_or_env(const std::optional<std::string>& option, std::string_view variable,
                                         const Env& env) {
    if (option) {
        return option;
    }
    auto value = env.get(variable);
    return value && !value->empty() ? value : std::nullopt;
}

// The id of the profile the server ensured for `agent_id`; `agent_id` itself when the call fails or
// its reply names none. Best effort: a failure is dropped without a word.
std::string ensure_agent_profile(const ApiClient& client, const std::string& agent_id,
                                 const std::optional<std::string>& source_app,
                                 const std::optional<std::string>& host_agent_id) {
    Json body = Json::object();
    if (source_app) {
        body["sourceApp"] = *source_app;
    }
    if (host_agent_id) {
        body["hostAgentId"] = *host_agent_id;
    }
    try {
        const Json reply = client.post_json("/settings/agent-profiles/" + encode_path_segment(agent_id) + "/ensure",
                                            body, timeouts::kAsideSeconds);
        const Json* profile = json_member(reply, "profile");
        if (profile != nullptr) {
            if (const auto id = json_member_text(*profile, "id")) {
                return std::string(*id);
            }
        }
    } catch (const Error&) {
        // The bundle still comes, for the id as typed.
    }
    return agent_id;
}

}  // namespace

void context_bundle(const cli::CtxArgs& args, Context& ctx) {
    const ApiClient& client = ctx.client();
    std::optional<std::string> agent_id = option_or_env(args.agent_id, "TOLV_AGENT_ID", ctx.env());
    const std::optional<std::string> host_agent_id =
        option_or_env(args.host_agent_id, "TOLV_HOST_AGENT_ID", ctx.env());
    // A blank id names no profile (an empty one would make the path name another resource): the
    // best-effort call is skipped, and the bundle is asked for the id as typed, as after a failed call.
    if (agent_id && !is_blank(*agent_id)) {
        agent_id = ensure_agent_profile(client, *agent_id, args.source_app, host_agent_id);
    }
    const std::optional<std::string> space_id = resolve_space(args.space, args.space_id, client);
    QueryPairs query;
    if (agent_id) {
        query.emplace_back("agent_id", *agent_id);
    }
    if (args.source_app) {
        query.emplace_back("source_app", *args.source_app);
    }
    if (host_agent_id) {
        query.emplace_back("host_agent_id", *host_agent_id);
    }
    if (space_id) {
        query.emplace_back("space_id", *space_id);
    }
    if (args.no_working_memory) {
        query.emplace_back("include_working_memory", "false");
    }
    const JsonDocument reply = client.get_document("/context/bundle", query, timeouts::kStandardSeconds);
    ctx.emit_reply(reply.root(), [&](TextOut& out) {
        out << '\n' << json_str_or_empty(reply.root().picked_scalars({{"rendered_markdown"}}), "rendered_markdown") << "\n\n";
    });
}

}  // namespace tolv
