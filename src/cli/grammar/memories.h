// Grammar of `memories`: the fourteen subcommands, their records and the family's reader.
#pragma once

#include <optional>
#include <variant>

#include "cli/grammar/label_args.h"
#include "cli/grammar/memories/add.h"
#include "cli/grammar/memories/evolves.h"
#include "cli/grammar/memories/lifecycle.h"
#include "cli/grammar/memories/link.h"
#include "cli/grammar/memories/move_reclassify.h"
#include "cli/grammar/memories/search.h"
#include "cli/grammar/memories/show_list_update.h"
#include "cli/parser/parser.h"

namespace tolv::cli {

// `memories link`, with the chosen verb; no verb is a valid command line that the dispatcher answers
// with a usage line.
struct MemoriesLink {
    std::optional<Link> verb;

    bool operator==(const MemoriesLink&) const = default;
};

// One alternative per subcommand, in help order.
using MemoriesCommand = std::variant<MemSearchArgs, MemAddArgs, MemShowArgs, MemListArgs, MemUpdateArgs, MemDeleteArgs,
                                     MemArchiveArgs, MemForgetArgs, MemDeprecateArgs, MemSupersedeArgs, MemMoveArgs,
                                     MemReclassifyArgs, MemoriesLink, Evolves>;

struct Memories {
    MemoriesCommand command;

    bool operator==(const Memories&) const = default;
};

// Adds the group "Memories" and the subcommands to the top-level `memories` command.
void memories_augment(Command& command);
// Adds the fourteen subcommands in help order.
void memories_augment_subcommands(Command& memories);
// Reads the chosen subcommand's record; raises ReadError (cli/grammar/reading.h).
Memories memories_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
