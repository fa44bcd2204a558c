/*
 * Declares the `skills` subcommands and reads the chosen one. Most go by name alone, but
 * `eval-case` has a second level of subcommands and so takes its own path in both declaring and
 * reading.
 */
#include "cli/grammar/skills.h"

#include "cli/grammar/named_subcommands.h"
#include "cli/grammar/reading.h"

namespace tolv::cli {
namespace {

// Positions must match the variant in SkillsCommand: "eval-case" at index 9 pairs with EvalCase. A
// new name needs its alternative at the same place.
constexpr SubcommandNames<22> names{"list",    "match",    "show",       "import",    "create",  "enroll",
                                    "sharpen", "refine",   "eval",       "eval-case", "apply",   "replace-body",
                                    "edit",    "activate", "deactivate", "archive",   "dismiss", "outcome",
                                    "hosts",   "connect",  "sync",       "disconnect"};

// Same order as the SkillsEvalCaseCommand alternatives.
constexpr SubcommandNames<3> eval_case_names{"list", "add", "delete"};

Command eval_case_declaration() {
    Command command{"eval-case"};
    declare_named_subcommands(command, eval_case_names);
    command.subcommand_required().arg_required_else_help();
    return command;
}

// Unlike the outer reader, this one throws on a missing or unknown name, since `eval-case` has no
// default form.
SkillsCommand::EvalCase read_eval_case(ArgMatches& matches) {
    auto [name, sub_matches] = required_subcommand(matches);
    auto command = variant_for_name<SkillsEvalCaseCommand>(eval_case_names, name);
    if (!command) {
        throw_unrecognized_subcommand(name);
    }
    return {std::move(*command)};
}

}  // namespace

void skills_augment(Command& command) {
    command.group("Skills", {});
    for (auto name : names) {
        command.subcommand(name == "eval-case" ? eval_case_declaration() : Command{std::string(name)});
    }
}

bool skills_has_subcommand(std::string_view name) {
    return names_contain(names, name);
}

Skills skills_from_arg_matches(ArgMatches& matches) {
    Skills skills;
    const std::string* name = matches.subcommand_name();
    if (name == nullptr || !skills_has_subcommand(*name)) {
        return skills;
    }
    auto [chosen, sub_matches] = required_subcommand(matches);
    // Handled before the lookup by name, which is not given sub_matches and so could not tell
    // list, add and delete apart.
    if (chosen == "eval-case") {
        skills.command = SkillsCommand{read_eval_case(sub_matches)};
    } else if (auto value = variant_for_name<decltype(SkillsCommand::value)>(names, chosen)) {
        skills.command = SkillsCommand{std::move(*value)};
    }
    return skills;
}

}  // namespace tolv::cli
