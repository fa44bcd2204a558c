// The five subcommands of `feed`: their records and the declaration and reading of their names.
// Their options, help texts and aliases come with the feed family's own grammar; until then each
// subcommand is declared by name only and takes no arguments.
#pragma once

#include <optional>
#include <variant>

#include "cli/parser/parser.h"

namespace tolv::cli {

struct FeedInboxArgs {
    bool operator==(const FeedInboxArgs&) const = default;
};
struct FeedReviewsArgs {
    bool operator==(const FeedReviewsArgs&) const = default;
};
struct FeedCatchupArgs {
    bool operator==(const FeedCatchupArgs&) const = default;
};
struct FeedKgRepairArgs {
    bool operator==(const FeedKgRepairArgs&) const = default;
};
struct FeedResolveArgs {
    bool operator==(const FeedResolveArgs&) const = default;
};

// The chosen `feed` subcommand, in declaration order: inbox, reviews, catchup, kg-repair, resolve.
using FeedCommand = std::variant<FeedInboxArgs, FeedReviewsArgs, FeedCatchupArgs, FeedKgRepairArgs, FeedResolveArgs>;

// Appends inbox, reviews, catchup, kg-repair and resolve to `feed`; declares none of the `feed` options.
void feed_augment_args(Command& command);

// Takes the chosen subcommand out of the `feed` matches when it is one of the five; nothing otherwise.
std::optional<FeedCommand> feed_command_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
