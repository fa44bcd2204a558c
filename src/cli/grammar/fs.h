// Grammar of `fs`: the file-system view of the store for agents and scripts. The subcommands are
// declared by name; their arguments come with the fs commands.
#pragma once

#include <string_view>
#include <variant>

#include "cli/parser/parser.h"

namespace tolv::cli {

// `capabilities`: no arguments.
struct FsCapabilities {
    bool operator==(const FsCapabilities&) const = default;
};
struct FsLsArgs {
    bool operator==(const FsLsArgs&) const = default;
};
struct FsCatArgs {
    bool operator==(const FsCatArgs&) const = default;
};
struct FsStatArgs {
    bool operator==(const FsStatArgs&) const = default;
};
struct FsFindArgs {
    bool operator==(const FsFindArgs&) const = default;
};
struct FsGrepArgs {
    bool operator==(const FsGrepArgs&) const = default;
};
struct FsRecallArgs {
    bool operator==(const FsRecallArgs&) const = default;
};
struct FsWriteArgs {
    bool operator==(const FsWriteArgs&) const = default;
};
struct FsRmArgs {
    bool operator==(const FsRmArgs&) const = default;
};

// One alternative per subcommand, in declaration (and help) order.
using FsCommand = std::variant<FsCapabilities, FsLsArgs, FsCatArgs, FsStatArgs, FsFindArgs, FsGrepArgs, FsRecallArgs,
                               FsWriteArgs, FsRmArgs>;

// `fs` always needs its subcommand.
struct Fs {
    FsCommand command;

    bool operator==(const Fs&) const = default;
};

// Adds the "Fs" group and the subcommands capabilities, ls, cat, stat, find, grep, recall, write, rm.
void fs_augment(Command& command);
// Reads the chosen subcommand; raises ReadError (cli/grammar/reading.h).
Fs fs_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
