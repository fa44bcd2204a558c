// Grammar of `wiki` (alias `w`): pages of the generated wiki, its archive and its topics.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cli/parser/parser.h"

namespace tolv::cli {

struct WikiPageArgs {
    std::string kind;        // "entity", "crystal" or "topic"
    std::string id_or_name;  // entity UUID or name, crystal id, or a topic's integer community_id

    bool operator==(const WikiPageArgs&) const = default;
};

struct WikiExportArgs {
    std::optional<std::string> output_dir;  // absent: the current working directory

    bool operator==(const WikiExportArgs&) const = default;
};

struct WikiTopicsArgs {
    std::uint32_t limit = 20;

    bool operator==(const WikiTopicsArgs&) const = default;
};

using WikiCommand = std::variant<WikiPageArgs, WikiExportArgs, WikiTopicsArgs>;

struct Wiki {
    // Optional for the parser; the dispatcher refuses a missing one with a usage line.
    std::optional<WikiCommand> command;

    bool operator==(const Wiki&) const = default;
};

// Adds the subcommands page, export and topics.
void wiki_augment(Command& command);
// Whether `name` is one of the subcommands of `wiki`.
bool wiki_has_subcommand(std::string_view name);
// Reads the record; raises ReadError (cli/grammar/reading.h).
Wiki wiki_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
