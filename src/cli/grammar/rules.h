// Grammar of `rules`: the always-on guidance rules of the context bundle. The subcommands are
// declared by name; their arguments come with the rules commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cli/parser/parser.h"

namespace tolv::cli {

// `rules` without a subcommand lists with these defaults: no scope, not all.
struct RulesListArgs {
    std::optional<std::string> scope;  // "global", "agent" or "space"
    bool all = false;

    bool operator==(const RulesListArgs&) const = default;
};
struct RulesShowArgs {
    bool operator==(const RulesShowArgs&) const = default;
};
// `review`: no arguments.
struct RulesReview {
    bool operator==(const RulesReview&) const = default;
};
struct RulesUpsertArgs {
    bool operator==(const RulesUpsertArgs&) const = default;
};
struct RulesDeleteArgs {
    bool operator==(const RulesDeleteArgs&) const = default;
};

// One alternative per subcommand, in declaration (and help) order.
using RulesCommand = std::variant<RulesListArgs, RulesShowArgs, RulesReview, RulesUpsertArgs, RulesDeleteArgs>;

struct Rules {
    std::optional<RulesCommand> command;  // absent: the listing with its defaults

    bool operator==(const Rules&) const = default;
};

// Adds the "Rules" group and the subcommands list, show, review, upsert, delete.
void rules_augment(Command& command);
// Whether `name` is one of the subcommands of `rules`.
bool rules_has_subcommand(std::string_view name);
// Reads the record with its optional subcommand; raises ReadError (cli/grammar/reading.h).
Rules rules_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
