// Grammar of `working-memory` (alias `wm`): the daily Working Memory document of a Space.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cli/parser/parser.h"

namespace tolv::cli {

// `read`: no arguments of its own (the date lives on the `working-memory` level).
struct WmRead {
    bool operator==(const WmRead&) const = default;
};

struct WmEditArgs {
    std::optional<std::string> message;  // absent: the handler reports the missing content

    bool operator==(const WmEditArgs&) const = default;
};

// The grammar does not relate content, append_text and stdin; the handler decides.
struct WmPatchArgs {
    std::string heading;
    std::optional<std::string> content;
    std::optional<std::string> append_text;
    bool stdin = false;

    bool operator==(const WmPatchArgs&) const = default;
};

struct WmHistoryArgs {
    std::uint32_t limit = 30;

    bool operator==(const WmHistoryArgs&) const = default;
};

using WmCommand = std::variant<WmRead, WmEditArgs, WmPatchArgs, WmHistoryArgs>;

// date, space and space_id are options of the whole subtree: written before or after the
// subcommand's name they land here, never in a subcommand's record.
struct WorkingMemory {
    std::optional<std::string> date;      // YYYY-MM-DD by convention; the form is not checked here
    std::optional<std::string> space;     // name or alias, resolved by the dispatcher
    std::optional<std::string> space_id;  // exact Space ID
    std::optional<WmCommand> command;     // absent: read

    bool operator==(const WorkingMemory&) const = default;
};

// Adds the three subtree options and the subcommands read, edit, patch and history.
void working_memory_augment(Command& command);
// Whether `name` is one of the subcommands of `working-memory`.
bool working_memory_has_subcommand(std::string_view name);
// Reads the record: the three options, then the subcommand when one of ours was chosen; raises
// ReadError (cli/grammar/reading.h).
WorkingMemory working_memory_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
