// Records of the `skills` verbs: discovering, managing and connecting AI skills. The verbs are
// declared by name so far; each record gains its fields with the verb's arguments.
#pragma once

namespace tolv::cli {

struct SkillsListArgs {
    bool operator==(const SkillsListArgs&) const = default;
};
struct SkillsMatchArgs {
    bool operator==(const SkillsMatchArgs&) const = default;
};
struct SkillsShowArgs {
    bool operator==(const SkillsShowArgs&) const = default;
};
struct SkillsImportArgs {
    bool operator==(const SkillsImportArgs&) const = default;
};
struct SkillsCreateArgs {
    bool operator==(const SkillsCreateArgs&) const = default;
};
struct SkillsEnrollArgs {
    bool operator==(const SkillsEnrollArgs&) const = default;
};
struct SkillsSharpenArgs {
    bool operator==(const SkillsSharpenArgs&) const = default;
};
struct SkillsRefineArgs {
    bool operator==(const SkillsRefineArgs&) const = default;
};
struct SkillsEvalArgs {
    bool operator==(const SkillsEvalArgs&) const = default;
};
struct SkillsEvalCaseListArgs {
    bool operator==(const SkillsEvalCaseListArgs&) const = default;
};
struct SkillsEvalCaseAddArgs {
    bool operator==(const SkillsEvalCaseAddArgs&) const = default;
};
struct SkillsEvalCaseDeleteArgs {
    bool operator==(const SkillsEvalCaseDeleteArgs&) const = default;
};
// Shared by apply, activate, deactivate and archive; the last three will share one handler, handed
// the stage word of the verb given.
struct SkillsIdYesArgs {
    bool operator==(const SkillsIdYesArgs&) const = default;
};
struct SkillsReplaceBodyArgs {
    bool operator==(const SkillsReplaceBodyArgs&) const = default;
};
struct SkillsEditArgs {
    bool operator==(const SkillsEditArgs&) const = default;
};
struct SkillsDismissArgs {
    bool operator==(const SkillsDismissArgs&) const = default;
};
struct SkillsOutcomeArgs {
    bool operator==(const SkillsOutcomeArgs&) const = default;
};
// hosts and sync carry no arguments.
struct SkillsHosts {
    bool operator==(const SkillsHosts&) const = default;
};
struct SkillsConnectArgs {
    bool operator==(const SkillsConnectArgs&) const = default;
};
struct SkillsSync {
    bool operator==(const SkillsSync&) const = default;
};
// disconnect
struct SkillsHostArgs {
    bool operator==(const SkillsHostArgs&) const = default;
};

}  // namespace tolv::cli
