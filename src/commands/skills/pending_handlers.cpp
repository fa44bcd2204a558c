/*
 * Defines a handler for each of a run of skills commands, whose whole work is to pass the
 * command's words to `handler_not_built`. The client, the flag and the streams go unnamed because
 * no body reads them, and so do the argument structs, so nothing the user typed after the command
 * affects the call. Only the stage handler uses a parameter, to complete the name it passes on.
 * The handlers share no state and call none of each other, so one can be replaced without touching
 * the rest.
 */
#include "commands/skills/skills.h"

#include <string>

#include "commands/pending.h"

namespace tolv {

void skills_list(const cli::SkillsListArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("skills list");
}

void skills_match(const cli::SkillsMatchArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("skills match");
}

void skills_show(const cli::SkillsShowArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("skills show");
}

void skills_import(const cli::SkillsImportArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("skills import");
}

void skills_create(const cli::SkillsCreateArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("skills create");
}

void skills_enroll(const cli::SkillsEnrollArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("skills enroll");
}

void skills_sharpen(const cli::SkillsSharpenArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("skills sharpen");
}

void skills_refine(const cli::SkillsRefineArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("skills refine");
}

void skills_eval(const cli::SkillsEvalArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("skills eval");
}

// The text passed on is the command as typed, "eval-case" with a hyphen and then the verb, not the
// underscored function name.
void skills_eval_case_list(const cli::SkillsEvalCaseListArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("skills eval-case list");
}

void skills_eval_case_add(const cli::SkillsEvalCaseAddArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("skills eval-case add");
}

void skills_eval_case_delete(const cli::SkillsEvalCaseDeleteArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("skills eval-case delete");
}

void skills_apply(const cli::SkillsIdYesArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("skills apply");
}

void skills_replace_body(const cli::SkillsReplaceBodyArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("skills replace-body");
}

void skills_edit(const cli::SkillsEditArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("skills edit");
}

// One handler serves several stage commands, told apart by `action`: "pause" would give "skills
// pause". The view is copied into a string first because a literal and a `string_view` can't be
// joined with `+`.
void skills_set_stage(const cli::SkillsIdYesArgs&, const ApiClient&, std::string_view action, bool, Streams&) {
    handler_not_built("skills " + std::string(action));
}

void skills_dismiss(const cli::SkillsDismissArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("skills dismiss");
}

void skills_outcome(const cli::SkillsOutcomeArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("skills outcome");
}

void skills_hosts(const ApiClient&, bool, Streams&) {
    handler_not_built("skills hosts");
}

void skills_connect(const cli::SkillsConnectArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("skills connect");
}

void skills_sync(const ApiClient&, bool, Streams&) {
    handler_not_built("skills sync");
}

void skills_disconnect(const cli::SkillsHostArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("skills disconnect");
}

}  // namespace tolv
