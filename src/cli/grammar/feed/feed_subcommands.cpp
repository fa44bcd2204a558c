/*
 * Declares the `feed` subcommands by name and turns the chosen one into an empty record, leaving
 * the matches untouched when no name or an unlisted one was chosen.
 */
#include "cli/grammar/feed/feed_subcommands.h"

namespace tolv::cli {

void feed_augment_args(Command& command) {
    for (const char* name : {"inbox", "reviews", "catchup", "kg-repair", "resolve"}) {
        command.subcommand(Command{name});
    }
}

std::optional<FeedCommand> feed_command_from_arg_matches(ArgMatches& matches) {
    const std::string* chosen = matches.subcommand_name();
    if (chosen == nullptr) {
        return std::nullopt;
    }
    // Copied before the subcommand is taken, because `chosen` points at text that the matches may
    // own.
    const std::string name = *chosen;
    if (name != "inbox" && name != "reviews" && name != "catchup" && name != "kg-repair" && name != "resolve") {
        return std::nullopt;
    }
    // The subcommands take no arguments yet, so their own matches hold nothing to read.
    matches.take_subcommand();
    if (name == "inbox") {
        return FeedCommand{FeedInboxArgs{}};
    }
    if (name == "reviews") {
        return FeedCommand{FeedReviewsArgs{}};
    }
    if (name == "catchup") {
        return FeedCommand{FeedCatchupArgs{}};
    }
    if (name == "kg-repair") {
        return FeedCommand{FeedKgRepairArgs{}};
    }
    // Only `resolve` is left, since the check above lets just five names through.
    return FeedCommand{FeedResolveArgs{}};
}

}  // namespace tolv::cli
