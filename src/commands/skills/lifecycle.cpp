// `skills activate`, `deactivate`, `archive`, `dismiss` and `outcome`: one POST each. Every change
// of stage waits for --yes; an outcome report changes no skill and asks for nothing.
#include <nlohmann/json.hpp>

#include "commands/skills/skill_support.h"
#include "commands/skills/skills.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"

namespace tolv {
namespace {

// Moves a skill between stages, dismisses a suggestion or records how a skill did in use. Each
// handler builds its path from the skill id first, confirms if the skill would change, sends one
// POST and emits the reply as JSON or a short text. The three stage changes share
// skills_set_stage, which asks this function for the prompt; a verb other than the two tested here
// gets the archive wording.
std::string_view stage_action(std::string_view verb) {
    if (verb == "activate") {
        return "Publish this skill live to your connected tools";
    }
    if (verb == "deactivate") {
        return "Turn this skill off (stop materializing it)";
    }
    return "Archive this skill (reversible)";
}

// An absent option becomes JSON null, so the keys filled through this are present in the body
// either way.
Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json();
}

}  // namespace

void skills_set_stage(std::string_view verb, const cli::SkillsIdYesArgs& args, Context& context) {
    const std::string path = skill_path(context, args.skill_id, std::string("/").append(verb));
    require_confirmation(context, std::string(stage_action(verb)) + ": " + args.skill_id + ".", args.yes);
    const Json reply = context.client().post_json(path, Json::object(), timeouts::kWorkSeconds);
    context.emit([&] { return reply; },
                 [&](TextOut& out) {
                     // The stage shown is looked up in three places: "stage" at the top of the
                     // reply, then "stage" inside "skill", then the verb itself. A reply of
                     // {"skill": {"stage": "active"}} to activate on skill x prints "Skill
                     // activated: x (stage: active)".
                     std::string stage(verb);
                     if (const auto own = json_member_text(reply, "stage")) {
                         stage = *own;
                     } else if (const Json* skill = json_member(reply, "skill")) {
                         stage = json_member_text(*skill, "stage").value_or(verb);
                     }
                     // Adding "d" gives the past tense only because all three verbs end in "e"; a
                     // verb without that ending would need its own wording.
                     out << "Skill " << verb << "d: " << args.skill_id << " (stage: " << stage << ")\n";
                     if (verb == "activate") {
                         out << "It's live to your connected tools. See where: tolv skills hosts\n";
                     }
                 });
}

void skills_dismiss(const cli::SkillsDismissArgs& args, Context& context) {
    const std::string path = skill_path(context, args.skill_id, "/dismiss");
    require_confirmation(context, "Discard the suggestion " + args.skill_id + ".", args.yes);
    Json body = Json::object();
    body["rejection_reason"] = optional_text(args.reason);
    const Json reply = context.client().post_json(path, body, timeouts::kStandardSeconds, ReplyRead::Any);
    context.emit([&] { return reply; }, [&](TextOut& out) { out << "Dismissed: " << args.skill_id << '\n'; });
}

// Sends version and outcome as given, with the three free-text fields null when not supplied.
void skills_outcome(const cli::SkillsOutcomeArgs& args, Context& context) {
    const std::string path = skill_path(context, args.skill_id, "/outcome");
    Json body = Json::object();
    body["skill_version"] = args.version;
    body["outcome"] = args.outcome;
    body["deviations"] = optional_text(args.deviations);
    body["missing"] = optional_text(args.missing);
    body["failure"] = optional_text(args.failure);
    // A constant, not taken from the arguments, so each report sent from here carries the same
    // source.
    body["source"] = "agent";
    const Json reply = context.client().post_json(path, body, timeouts::kStandardSeconds, ReplyRead::Any);
    context.emit([&] { return reply; },
                 [&](TextOut& out) { out << "Recorded outcome: " << args.skill_id << ": " << args.outcome << '\n'; });
}

}  // namespace tolv
