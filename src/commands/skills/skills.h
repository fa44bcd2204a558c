// Entry points of the `skills` handlers. activate, deactivate and archive share one handler, handed
// the verb that was given.
#pragma once

#include <string_view>

#include "cli/grammar/skills.h"

namespace tolv {

class ApiClient;
struct Streams;

void skills_list(const cli::SkillsListArgs& args, const ApiClient& client, bool json, Streams& io);
void skills_match(const cli::SkillsMatchArgs& args, const ApiClient& client, bool json, Streams& io);
void skills_show(const cli::SkillsShowArgs& args, const ApiClient& client, bool json, Streams& io);
void skills_import(const cli::SkillsImportArgs& args, const ApiClient& client, bool json, Streams& io);
void skills_create(const cli::SkillsCreateArgs& args, const ApiClient& client, bool json, Streams& io);
void skills_enroll(const cli::SkillsEnrollArgs& args, const ApiClient& client, bool json, Streams& io);
void skills_sharpen(const cli::SkillsSharpenArgs& args, const ApiClient& client, bool json, Streams& io);
void skills_refine(const cli::SkillsRefineArgs& args, const ApiClient& client, bool json, Streams& io);
void skills_eval(const cli::SkillsEvalArgs& args, const ApiClient& client, bool json, Streams& io);
void skills_eval_case_list(const cli::SkillsEvalCaseListArgs& args, const ApiClient& client, bool json, Streams& io);
void skills_eval_case_add(const cli::SkillsEvalCaseAddArgs& args, const ApiClient& client, bool json, Streams& io);
void skills_eval_case_delete(const cli::SkillsEvalCaseDeleteArgs& args, const ApiClient& client, bool json,
                             Streams& io);
void skills_apply(const cli::SkillsIdYesArgs& args, const ApiClient& client, bool json, Streams& io);
void skills_replace_body(const cli::SkillsReplaceBodyArgs& args, const ApiClient& client, bool json, Streams& io);
void skills_edit(const cli::SkillsEditArgs& args, const ApiClient& client, bool json, Streams& io);
void skills_set_stage(const cli::SkillsIdYesArgs& args, const ApiClient& client, std::string_view action, bool json,
                      Streams& io);
void skills_dismiss(const cli::SkillsDismissArgs& args, const ApiClient& client, bool json, Streams& io);
void skills_outcome(const cli::SkillsOutcomeArgs& args, const ApiClient& client, bool json, Streams& io);
void skills_hosts(const ApiClient& client, bool json, Streams& io);
void skills_connect(const cli::SkillsConnectArgs& args, const ApiClient& client, bool json, Streams& io);
void skills_sync(const ApiClient& client, bool json, Streams& io);
void skills_disconnect(const cli::SkillsHostArgs& args, const ApiClient& client, bool json, Streams& io);

}  // namespace tolv
