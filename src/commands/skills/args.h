// Grammar of `skills`: one record per verb and the declaration that binds each argument to its field
// (args.cpp). The multi-word values (`match` TASK, `refine` INSTRUCTION, `eval-case add --task`) keep
// their separate words; the handlers join them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/grammar/fields.h"

namespace tolv::cli {

struct SkillsListArgs {
    std::string stage;
    std::uint32_t limit = 0;

    bool operator==(const SkillsListArgs&) const = default;
};
struct SkillsMatchArgs {
    std::vector<std::string> task;
    std::uint32_t limit = 0;

    bool operator==(const SkillsMatchArgs&) const = default;
};
struct SkillsShowArgs {
    std::string skill_id;
    bool no_body = false;

    bool operator==(const SkillsShowArgs&) const = default;
};
struct SkillsImportArgs {
    std::string url;
    bool force = false;
    bool yes = false;

    bool operator==(const SkillsImportArgs&) const = default;
};
struct SkillsCreateArgs {
    std::string name;
    std::optional<std::string> note;
    std::vector<std::string> memory;
    std::vector<std::string> thread;
    std::vector<std::string> source;
    bool yes = false;

    bool operator==(const SkillsCreateArgs&) const = default;
};
struct SkillsEnrollArgs {
    std::optional<std::string> path;
    bool all = false;
    bool no_take_ownership = false;
    bool yes = false;

    bool operator==(const SkillsEnrollArgs&) const = default;
};
struct SkillsSharpenArgs {
    std::string skill_id;
    std::uint32_t rounds = 0;

    bool operator==(const SkillsSharpenArgs&) const = default;
};
struct SkillsRefineArgs {
    std::string skill_id;
    std::vector<std::string> instruction;

    bool operator==(const SkillsRefineArgs&) const = default;
};
struct SkillsEvalArgs {
    std::string skill_id;
    bool run = false;
    bool strict = false;

    bool operator==(const SkillsEvalArgs&) const = default;
};
struct SkillsEvalCaseListArgs {
    std::string skill_id;

    bool operator==(const SkillsEvalCaseListArgs&) const = default;
};
struct SkillsEvalCaseAddArgs {
    std::string skill_id;
    std::vector<std::string> task;
    bool negative = false;
    std::optional<std::string> checks_json;  // unparsed: the handler reads it

    bool operator==(const SkillsEvalCaseAddArgs&) const = default;
};
struct SkillsEvalCaseDeleteArgs {
    std::string skill_id;
    std::string task_id;
    bool yes = false;

    bool operator==(const SkillsEvalCaseDeleteArgs&) const = default;
};
// Shared by apply, activate, deactivate and archive.
struct SkillsIdYesArgs {
    std::string skill_id;
    bool yes = false;

    bool operator==(const SkillsIdYesArgs&) const = default;
};
struct SkillsReplaceBodyArgs {
    std::string skill_id;
    std::optional<std::string> body;
    std::optional<std::string> file;
    bool stdin = false;
    bool yes = false;

    bool operator==(const SkillsReplaceBodyArgs&) const = default;
};
struct SkillsEditArgs {
    std::string skill_id;
    std::string path;  // inside the skill's bundle, as typed
    std::optional<std::string> body;
    std::optional<std::string> file;
    bool stdin = false;
    bool yes = false;

    bool operator==(const SkillsEditArgs&) const = default;
};
struct SkillsDismissArgs {
    std::string skill_id;
    std::optional<std::string> reason;
    bool yes = false;

    bool operator==(const SkillsDismissArgs&) const = default;
};
struct SkillsOutcomeArgs {
    std::string skill_id;
    std::int64_t version = 0;
    std::string outcome;
    std::optional<std::string> deviations;
    std::optional<std::string> missing;
    std::optional<std::string> failure;

    bool operator==(const SkillsOutcomeArgs&) const = default;
};
// hosts and sync take only the global options.
struct SkillsJsonOnlyArgs {
    bool operator==(const SkillsJsonOnlyArgs&) const = default;
};
struct SkillsConnectArgs {
    std::string host;
    std::optional<std::string> path;

    bool operator==(const SkillsConnectArgs&) const = default;
};
// disconnect
struct SkillsHostArgs {
    std::string host;

    bool operator==(const SkillsHostArgs&) const = default;
};

void declare_skills_list(Fields<SkillsListArgs>& f);
void declare_skills_match(Fields<SkillsMatchArgs>& f);
void declare_skills_show(Fields<SkillsShowArgs>& f);
void declare_skills_import(Fields<SkillsImportArgs>& f);
void declare_skills_create(Fields<SkillsCreateArgs>& f);
void declare_skills_enroll(Fields<SkillsEnrollArgs>& f);
void declare_skills_sharpen(Fields<SkillsSharpenArgs>& f);
void declare_skills_refine(Fields<SkillsRefineArgs>& f);
void declare_skills_eval(Fields<SkillsEvalArgs>& f);
void declare_skills_eval_case_list(Fields<SkillsEvalCaseListArgs>& f);
void declare_skills_eval_case_add(Fields<SkillsEvalCaseAddArgs>& f);
void declare_skills_eval_case_delete(Fields<SkillsEvalCaseDeleteArgs>& f);
// apply, activate, deactivate and archive
void declare_skills_id_yes(Fields<SkillsIdYesArgs>& f);
void declare_skills_replace_body(Fields<SkillsReplaceBodyArgs>& f);
void declare_skills_edit(Fields<SkillsEditArgs>& f);
void declare_skills_dismiss(Fields<SkillsDismissArgs>& f);
void declare_skills_outcome(Fields<SkillsOutcomeArgs>& f);
void declare_skills_connect(Fields<SkillsConnectArgs>& f);
void declare_skills_disconnect(Fields<SkillsHostArgs>& f);

}  // namespace tolv::cli
