// Grammar of `feed`: its own options, the slot for its subcommands, and the reader of its record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/grammar/feed/feed_subcommands.h"
#include "cli/parser/parser.h"

namespace tolv::cli {

struct FeedArgs {
    std::optional<FeedCommand> command;  // absent: the activity listing
    std::uint32_t days = 7;
    std::optional<std::string> event_type;
    bool all_events = false;
    std::optional<std::string> date_from;
    std::optional<std::string> date_to;
    std::uint32_t limit = 100;
    std::optional<std::string> space;
    std::optional<std::string> space_id;  // the empty text is a value

    bool operator==(const FeedArgs&) const = default;
};

// Adds the "FeedArgs" group, the five subcommands and then the `feed` options (not global: they stand
// before a subcommand's name).
void feed_augment(Command& command);
// Reads `FeedArgs` with its optional subcommand; raises ReadError (cli/grammar/reading.h).
FeedArgs feed_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
