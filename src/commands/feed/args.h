// Grammar of `feed` (alias `f`): the activity feed's own options and the records of its five verbs.
// The verbs are declared by name only so far; their arguments come with their handlers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/parser/parser.h"

namespace tolv::cli {

// The options of `feed` itself, which lists the activity when no verb is given. They are not global:
// they stand before a verb's name.
struct FeedArgs {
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

// The options of `feed` itself, declared after its verbs.
void declare_feed(Command& command);
// Raises ReadError (cli/grammar/reading.h) when the matches lack what the declarations promise.
FeedArgs read_feed(const ArgMatches& matches);

}  // namespace tolv::cli
