// Grammar of `feed` (alias `f`): the activity feed's own options and the records of its five verbs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/grammar/fields.h"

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
    std::uint32_t limit = 20;
    bool no_health = false;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const FeedInboxArgs&) const = default;
};

struct FeedReviewsArgs {
    std::uint32_t limit = 20;
    std::uint32_t offset = 0;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const FeedReviewsArgs&) const = default;
};

struct FeedCatchupArgs {
    std::string horizon = "7";  // "today", "3", "7" or "off"

    bool operator==(const FeedCatchupArgs&) const = default;
};

struct FeedKgRepairArgs {
    bool run = false;
    std::uint32_t scan_limit = 500;
    std::uint32_t batch_size = 5;

    bool operator==(const FeedKgRepairArgs&) const = default;
};

// How a timeline review is settled, in the order the parser lists the values.
enum class FeedResolveAction {
    KeepNewerAsLatest,
    KeepOlderAsLatest,
    KeepBothLinked,
    NoChangeNeeded,
    Dismiss,
    CustomNoteOnly,
};

// The value as typed on the command line ("keep-newer-as-latest", ...), and all of them in order.
std::string_view feed_resolve_action_name(FeedResolveAction action);
std::span<const std::string_view> value_names(FeedResolveAction);

struct FeedResolveArgs {
    std::string event_id;
    FeedResolveAction action = FeedResolveAction::Dismiss;
    std::optional<std::string> note;
    std::vector<std::string> memory_ids;  // every --memory-id in command-line order
    bool preview = false;
    std::optional<std::string> plan_id;

    bool operator==(const FeedResolveArgs&) const = default;
};

// The options of `feed` itself, declared after its verbs.
void declare_feed(Fields<FeedArgs>& f);
void declare_feed_inbox(Command& command);
void declare_feed_reviews(Fields<FeedReviewsArgs>& f);
void declare_feed_catchup(Fields<FeedCatchupArgs>& f);
void declare_feed_kg_repair(Command& command);
void declare_feed_resolve(Fields<FeedResolveArgs>& f);

}  // namespace tolv::cli
