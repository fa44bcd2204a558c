/*
 * Declares the `fs` subcommands from one name table and uses the same table to turn the chosen
 * name into its `FsCommand` alternative.
 */
#include "cli/grammar/fs.h"

#include "cli/grammar/named_subcommands.h"
#include "cli/grammar/reading.h"

namespace tolv::cli {
namespace {

// Keep these in the order of the `FsCommand` alternatives.
constexpr SubcommandNames<9> names{"capabilities", "ls", "cat", "stat", "find", "grep", "recall", "write", "rm"};

}  // namespace

void fs_augment(Command& command) {
    command.group("Fs", {});
    declare_named_subcommands(command, names);
}

Fs fs_from_arg_matches(ArgMatches& matches) {
    auto [name, sub_matches] = required_subcommand(matches);
    auto command = variant_for_name<FsCommand>(names, name);
    if (!command) {
        throw_unrecognized_subcommand(name);
    }
    return {std::move(*command)};
}

}  // namespace tolv::cli
