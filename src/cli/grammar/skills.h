// Grammar of `skills`: discovering, managing and connecting AI skills. The subcommands are declared
// by name; their arguments come with the skills commands.
#pragma once

#include <optional>
#include <string_view>
#include <variant>

#include "cli/parser/parser.h"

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
// Shared by apply, activate, deactivate and archive.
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
struct SkillsConnectArgs {
    bool operator==(const SkillsConnectArgs&) const = default;
};
struct SkillsHostArgs {
    bool operator==(const SkillsHostArgs&) const = default;
};

// `skills eval-case` always needs its subcommand: list, add or delete.
using SkillsEvalCaseCommand = std::variant<SkillsEvalCaseListArgs, SkillsEvalCaseAddArgs, SkillsEvalCaseDeleteArgs>;

struct SkillsCommand {
    template <class Args>
    struct With {
        Args args;
        bool operator==(const With&) const = default;
    };
    struct List : With<SkillsListArgs> {};
    struct Match : With<SkillsMatchArgs> {};
    struct Show : With<SkillsShowArgs> {};
    struct Import : With<SkillsImportArgs> {};
    struct Create : With<SkillsCreateArgs> {};
    struct Enroll : With<SkillsEnrollArgs> {};
    struct Sharpen : With<SkillsSharpenArgs> {};
    struct Refine : With<SkillsRefineArgs> {};
    struct Eval : With<SkillsEvalArgs> {};
    struct EvalCase {
        SkillsEvalCaseCommand command;
        bool operator==(const EvalCase&) const = default;
    };
    struct Apply : With<SkillsIdYesArgs> {};
    struct ReplaceBody : With<SkillsReplaceBodyArgs> {};
    struct Edit : With<SkillsEditArgs> {};
    struct Activate : With<SkillsIdYesArgs> {};
    struct Deactivate : With<SkillsIdYesArgs> {};
    struct Archive : With<SkillsIdYesArgs> {};
    struct Dismiss : With<SkillsDismissArgs> {};
    struct Outcome : With<SkillsOutcomeArgs> {};
    struct Hosts {
        bool operator==(const Hosts&) const = default;
    };
    struct Connect : With<SkillsConnectArgs> {};
    struct Sync {
        bool operator==(const Sync&) const = default;
    };
    struct Disconnect : With<SkillsHostArgs> {};

    std::variant<List, Match, Show, Import, Create, Enroll, Sharpen, Refine, Eval, EvalCase, Apply, ReplaceBody, Edit,
                 Activate, Deactivate, Archive, Dismiss, Outcome, Hosts, Connect, Sync, Disconnect>
        value;

    bool operator==(const SkillsCommand&) const = default;
};

struct Skills {
    std::optional<SkillsCommand> command;  // absent: the dispatcher prints the verb line

    bool operator==(const Skills&) const = default;
};

// Adds the "Skills" group and the subcommands list, match, show, import, create, enroll, sharpen,
// refine, eval, eval-case (list, add, delete), apply, replace-body, edit, activate, deactivate,
// archive, dismiss, outcome, hosts, connect, sync, disconnect.
void skills_augment(Command& command);
// Whether `name` is one of the subcommands of `skills`.
bool skills_has_subcommand(std::string_view name);
// Reads the record with its optional subcommand; raises ReadError (cli/grammar/reading.h).
Skills skills_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
