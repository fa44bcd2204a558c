// The `skills` handlers: each gets its record and the run's context, and prints through the context
// only. activate, deactivate and archive share `skills_set_stage`, handed the verb's own word.
#pragma once

#include <string_view>

#include "commands/skills/args.h"

namespace tolv {

class Context;

void skills_list(const cli::SkillsListArgs& args, Context& context);
void skills_match(const cli::SkillsMatchArgs& args, Context& context);
void skills_show(const cli::SkillsShowArgs& args, Context& context);

void skills_eval(const cli::SkillsEvalArgs& args, Context& context);
void skills_eval_case_list(const cli::SkillsEvalCaseListArgs& args, Context& context);
void skills_eval_case_add(const cli::SkillsEvalCaseAddArgs& args, Context& context);
void skills_eval_case_delete(const cli::SkillsEvalCaseDeleteArgs& args, Context& context);

// Refine and sharpen ask for no --yes, because they leave the live version in place; sharpen may
// also end with nothing staged.
void skills_refine(const cli::SkillsRefineArgs& args, Context& context);
void skills_sharpen(const cli::SkillsSharpenArgs& args, Context& context);
// Reads the content first, then asks for --yes, and stages the text instead of making it live.
void skills_replace_body(const cli::SkillsReplaceBodyArgs& args, Context& context);
// A path that is SKILL.md in any letter case is staged as in skills_replace_body; another path
// overwrites that asset directly once --yes is given.
void skills_edit(const cli::SkillsEditArgs& args, Context& context);
// Works on a version staged earlier: it reads the skill first and refuses when none is pending,
// before asking for --yes.
void skills_apply(const cli::SkillsIdYesArgs& args, Context& context);

void skills_set_stage(std::string_view verb, const cli::SkillsIdYesArgs& args, Context& context);
void skills_dismiss(const cli::SkillsDismissArgs& args, Context& context);
void skills_outcome(const cli::SkillsOutcomeArgs& args, Context& context);

void skills_create(const cli::SkillsCreateArgs& args, Context& context);
void skills_import(const cli::SkillsImportArgs& args, Context& context);
void skills_enroll(const cli::SkillsEnrollArgs& args, Context& context);

}  // namespace tolv
