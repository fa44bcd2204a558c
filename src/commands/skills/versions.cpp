// `skills refine`, `sharpen`, `replace-body`, `edit` and `apply`: a new version is staged on the
// server first, and only `apply` makes the staged version live.
#include <nlohmann/json.hpp>
#include <utility>

#include "commands/skills/skill_support.h"
#include "commands/skills/skills.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/json/text_lists.h"
#include "core/output/ascii_case.h"

namespace tolv {
namespace {

// " (v{n})" / " (now v{n})" when the version is a JSON integer, else nothing.
std::string version_part(std::string_view lead, const std::optional<std::int64_t>& version) {
    // The leading blank belongs to the result, so a missing version leaves no stray blank: 3 with
    // the lead "now v" gives " (now v3)".
    return version ? " (" + std::string(lead) + std::to_string(*version) + ")" : std::string();
}

// The returned view points into static text or into the reply, so the reply must outlive it.
std::string_view stop_reason_text(const Json& reply) {
    const auto reason = json_member_text(reply, "stopped_reason");
    if (!reason || reason->empty()) {
        return "no improvement found";
    }
    static constexpr std::pair<std::string_view, std::string_view> known[] = {
        {"max_rounds", "no round beat the current version"},
        {"no_proposal", "the optimizer had nothing to try"},
        {"optimizer_dry", "no proposed change beat the current version"},
        {"harness_too_thin", "not enough eval cases to prove an improvement"},
        {"not_built", "the skill isn't compiled yet"},
    };
    for (const auto& [code, text] : known) {
        if (*reason == code) {
            return text;
        }
    }
    // A code that is not in the table is shown as the server sent it, so the user still gets some
    // reason.
    return *reason;
}

// Stages `body` as the skill's exact SKILL.md, after --yes.
void stage_skill_body(Context& context, const std::string& skill_id, const std::string& body, bool yes) {
    // The blank id is refused first, because the confirmation text below names the skill.
    context.refuse_blank_id(skill_id, "No skill ID provided");
    require_confirmation(context, "Stage this exact SKILL.md as a reviewed new version: " + skill_id + ".", yes);
    Json request = Json::object();
    request["skill_id"] = skill_id;
    // The null marks the member for the text, which is handed over apart from the request under
    // the same name, "body".
    request["body"] = nullptr;
    request["rationale"] = "You edited SKILL.md directly.";
    const Json reply = context.client().post_json_with_text("/agent/skill-builder/edit-body", request, "body", body,
                                                            timeouts::kWorkSeconds);
    // The first callback passes on the server's reply unchanged as the document; the second writes
    // the text form.
    context.emit([&] { return reply; },
                 [&](TextOut& out) {
                     // Here the number sits inside pending_version, not at the top of the reply as
                     // in skills_refine; without it the sentence is printed with no number.
                     const Json* pending = json_member(reply, "pending_version");
                     const auto version = pending != nullptr ? json_member_i64(*pending, "version") : std::nullopt;
                     out << "Staged your exact SKILL.md" << version_part("v", version) << ".\n";
                     out << "Review it, then apply: tolv skills apply " << skill_id << '\n';
                 });
}

}  // namespace

void skills_refine(const cli::SkillsRefineArgs& args, Context& context) {
    context.refuse_blank_id(args.skill_id, "No skill ID provided");
    Json body = Json::object();
    body["skill_id"] = args.skill_id;
    // The instruction arrives in pieces and is sent as one text, joined with blanks.
    body["instruction"] = join_with_blanks(args.instruction);
    const Json reply = context.client().post_json("/agent/skill-builder/refine", body, timeouts::kJobSeconds);
    context.emit([&] { return reply; },
                 [&](TextOut& out) {
                     std::string summary = "(staged)";
                     // A rationale member decides even when it is not text: the summary is then
                     // "(staged)" and "reply" is not consulted. The "reply" text counts only when
                     // there is no rationale.
                     if (json_member(reply, "rationale") != nullptr) {
                         summary = json_member_text(reply, "rationale").value_or("(staged)");
                     } else if (const auto text = json_member_text(reply, "reply")) {
                         summary = *text;
                     }
                     out << "Staged a refined version" << version_part("v", json_member_i64(reply, "version"))
                         << ".\n";
                     out << "  " << summary << '\n';
                     out << "Review the diff + proof, then apply: tolv skills apply " << args.skill_id << '\n';
                 });
}

void skills_sharpen(const cli::SkillsSharpenArgs& args, Context& context) {
    const ApiClient& client = context.client();
    // The feature check comes before the id check and before the request that depends on it.
    client.require_feature("skill_hardening");
    // The round limit travels in the query, so the request body stays an empty object: 3 rounds
    // give "/harden?max_rounds=3" after the skill's path.
    const std::string path = skill_path(context, args.skill_id, "/harden?max_rounds=" + std::to_string(args.rounds));
    const Json reply = client.post_json(path, Json::object(), timeouts::kJobSeconds, ReplyRead::Result);
    context.emit([&] { return reply; },
                 [&](TextOut& out) {
                     // Only a true "improved" is reported as a staged version; counts missing from
                     // the reply are printed as 0.
                     if (json_member_true(reply, "improved")) {
                         out << "Staged a proven improvement (" << json_member_i64(reply, "accepted").value_or(0)
                             << " of " << json_member_i64(reply, "rounds").value_or(0)
                             << " rounds beat the current version).\n";
                         out << "Apply it: tolv skills apply " << args.skill_id << '\n';
                         return;
                     }
                     out << "No change staged: " << stop_reason_text(reply) << ". The current version stands.\n";
                 });
}

void skills_replace_body(const cli::SkillsReplaceBodyArgs& args, Context& context) {
    // The content is read before the id and --yes are checked, so a failed read ends the command
    // ahead of either refusal.
    const std::string content = read_skill_content(context, args.body, args.file, args.stdin);
    stage_skill_body(context, args.skill_id, content, args.yes);
}

void skills_edit(const cli::SkillsEditArgs& args, Context& context) {
    const std::string content = read_skill_content(context, args.body, args.file, args.stdin);
    // The whole path is compared, in any letter case: "Skill.MD" is staged for review, while
    // "docs/SKILL.md" is treated as an asset.
    if (ascii_lower(args.path) == "skill.md") {
        stage_skill_body(context, args.skill_id, content, args.yes);
        return;
    }
    // An asset has no staging step: the request below writes it directly, so the confirmation
    // speaks of overwriting.
    const std::string path = skill_path(context, args.skill_id, "/edit-file");
    require_confirmation(context,
                         "Overwrite this asset and re-sync it to your tools: " + args.path + " in " + args.skill_id + ".",
                         args.yes);
    Json body = Json::object();
    body["path"] = args.path;
    // As with the SKILL.md body, the null is the place of the text that is handed over separately.
    body["content"] = nullptr;
    const Json reply = context.client().post_json_with_text(path, body, "content", content, timeouts::kWorkSeconds);
    context.emit([&] { return reply; },
                 [&](TextOut& out) {
                     out << "Wrote skill file: " << args.path << version_part("now v", json_member_i64(reply, "version"))
                         << '\n';
                 });
}

void skills_apply(const cli::SkillsIdYesArgs& args, Context& context) {
    // The bare path serves the read, and the same path with "/apply-version" added serves the
    // change.
    const std::string path = skill_path(context, args.skill_id);
    const ApiClient& client = context.client();
    // The staged version applied is the one this read names.
    const Json skill =
        client.get_json(path, {{"include_body", "false"}}, timeouts::kStandardSeconds, ReplyRead::Object);
    const Json* pending = json_member(skill, "pending_version");
    // An absent member and a null one both mean that nothing is staged. The code below
    // dereferences the pointer, so it relies on the refusal not returning.
    if (pending == nullptr || pending->is_null()) {
        context.refuse("nothing_to_apply", "Nothing To Apply",
                       args.skill_id + " has no staged version. Stage one first: tolv skills sharpen " + args.skill_id);
    }
    const std::string name(json_member_text(skill, "name").value_or(args.skill_id));
    const std::string why(json_member_text(*pending, "rationale").value_or("(no summary)"));
    // The read comes before this gate so that the message can show the skill's name and the reason
    // for the new version; nothing has been changed up to here.
    require_confirmation(context,
                         "Apply a staged new version to " + name + " (overwrites the live SKILL.md body).\n  Why: " + why,
                         args.yes);
    const Json reply = client.post_json(path + "/apply-version", Json::object(), timeouts::kWorkSeconds);
    context.emit([&] { return reply; },
                 [&](TextOut& out) {
                     // The number at the top of the reply wins, else the one inside "skill" is
                     // used: a reply with only skill.version 4 prints " (now v4)", and one with
                     // neither prints just the id.
                     auto version = json_member_i64(reply, "version");
                     if (!version) {
                         if (const Json* applied = json_member(reply, "skill")) {
                             version = json_member_i64(*applied, "version");
                         }
                     }
                     out << "Applied staged version: " << args.skill_id << version_part("now v", version) << '\n';
                 });
}

}  // namespace tolv
