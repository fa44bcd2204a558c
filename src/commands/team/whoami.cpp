// `team whoami`: GET /members/me, shown as the member's lines or the reply as received. A server that
// keeps team mode off, or has no membership endpoint at all, is told in one line and is no failure:
// nothing was asked to change.
#include <nlohmann/json.hpp>

#include "commands/team/team.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_document.h"
#include "core/json/json_read.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

constexpr std::string_view kMemberKeys[] = {"display_name", "email",       "role",           "workspace_id",
                                            "actor_kind",   "agent_label", "key_write_target"};

// A member string that is present and not empty.
std::optional<std::string_view> filled_text(const Json& member, std::string_view key) {
    auto text = json_member_text(member, key);
    return text && !text->empty() ? text : std::nullopt;
}

std::string key_line(const Json& member) {
    const auto actor_kind = json_member_text(member, "actor_kind");
    if (!actor_kind) {
        return "Key:       (this server does not report the key kind)";
    }
    if (*actor_kind != "agent") {
        return "Key:       member key";
    }
    const auto label = filled_text(member, "agent_label");
    return label ? "Key:       agent key (" + std::string(*label) + ")" : "Key:       agent key";
}

// The one line each server answer without a member stands for; none for a real failure.
std::optional<std::string_view> team_mode_line(const ApiError& error) {
    if (error.is_status(403) && format_api_error(error).find("team mode is not enabled") != std::string::npos) {
        return "Team mode is off.";
    }
    if (error.is_status(404) || error.is_status(405)) {
        return "This server does not support team mode (no /members API). Upgrade the backend to use `tolv team "
               "whoami`.";
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> member_lines(const Json& member) {
    const auto display_name = filled_text(member, "display_name");
    const auto email = filled_text(member, "email");
    std::vector<std::string> lines;
    lines.push_back("Name:      " + std::string(display_name ? *display_name : email ? *email : "(unnamed member)"));
    if (display_name && email) {
        lines.push_back("Email:     " + std::string(*email));
    }
    if (const auto role = filled_text(member, "role")) {
        lines.push_back("Role:      " + std::string(*role));
    }
    if (const auto workspace = filled_text(member, "workspace_id")) {
        lines.push_back("Workspace: " + std::string(*workspace));
    }
    lines.push_back(key_line(member));
    const Json* target = json_member(member, "key_write_target");
    if (target != nullptr && target->is_object()) {
        const std::string_view space = trim_white_space(json_member_text(*target, "write_space").value_or(""));
        if (!space.empty()) {
            const Json* live = json_member(*target, "write_space_live");
            const bool unavailable = live != nullptr && live->is_boolean() && !live->get<bool>();
            lines.push_back("Deliberate-write default without a Space: " + std::string(space) +
                            (unavailable ? " (unavailable)" : ""));
        }
    }
    return lines;
}

void team_whoami(const cli::TeamWhoami&, Context& context) {
    DocumentResult result = context.client().try_get_document("/members/me", {}, timeouts::kQuickSeconds);
    if (!result.ok()) {
        // Plain text under --json too: the answer is that there is no member to show.
        if (const auto line = team_mode_line(result.error())) {
            context.out() << *line << '\n';
            return;
        }
        result.take();
    }
    if (context.json()) {
        context.print_json_view(result.value().root());
        return;
    }
    // Only the members the lines show are read of the reply.
    const Json member = result.value().root().picked(kMemberKeys);
    for (const auto& line : member_lines(member)) {
        context.out() << line << '\n';
    }
}

}  // namespace tolv
