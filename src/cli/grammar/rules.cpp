/*
 * Declares the `rules` subcommands from a name list and reads back which one was chosen.
 */
#include "cli/grammar/rules.h"

#include "cli/grammar/named_subcommands.h"
#include "cli/grammar/reading.h"

namespace tolv::cli {
namespace {

// Order matters: a name's position selects the RulesCommand alternative, so "review" at index 2
// gives RulesReview.
constexpr SubcommandNames<5> names{"list", "show", "review", "upsert", "delete"};

}  // namespace

void rules_augment(Command& command) {
    command.group("Rules", {});
    declare_named_subcommands(command, names);
}

bool rules_has_subcommand(std::string_view name) {
    return names_contain(names, name);
}

Rules rules_from_arg_matches(ArgMatches& matches) {
    Rules rules;
    const std::string* name = matches.subcommand_name();
    // Leaves the command absent, which callers take as the default listing.
    if (name == nullptr || !rules_has_subcommand(*name)) {
        return rules;
    }
    auto [chosen, sub_matches] = required_subcommand(matches);
    rules.command = variant_for_name<RulesCommand>(names, chosen);
    return rules;
}

}  // namespace tolv::cli
