/*
 * Converts enumerated option values to text and back, with the name arrays in the header as the
 * only source. Position is the link: the enumerator numbered i is spelled by element i of its
 * array, so one direction is a search and the other an index. An enumerator and its name must
 * therefore be added, removed or moved together.
 */
#include "cli/grammar/value_sets.h"

namespace tolv::cli {
namespace {

template <std::size_t N>
std::vector<std::string> to_list(const std::array<std::string_view, N>& names) {
    return {names.begin(), names.end()};
}

// The index of the matching name becomes the enumerator: "weekly" sits at index 3 and gives
// ScheduleRepeat::Weekly. Enum cannot be deduced from the array, so each caller must pair the two
// correctly.
template <class Enum, std::size_t N>
std::optional<Enum> find_name(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) {
            return static_cast<Enum>(i);
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> collect_missed_policy_names() {
    return to_list(missed_run_policy_names);
}
std::vector<std::string> collect_schedule_repeat_names() {
    return to_list(schedule_repeat_names);
}
std::vector<std::string> collect_weekday_names() {
    return to_list(weekday_names);
}
std::vector<std::string> collect_resolve_action_names() {
    return to_list(feed_resolve_action_names);
}

std::optional<MissedRunPolicy> missed_run_policy_from_name(std::string_view name) {
    return find_name<MissedRunPolicy>(missed_run_policy_names, name);
}
std::optional<ScheduleRepeat> schedule_repeat_from_name(std::string_view name) {
    return find_name<ScheduleRepeat>(schedule_repeat_names, name);
}
std::optional<Weekday> weekday_from_name(std::string_view name) {
    return find_name<Weekday>(weekday_names, name);
}
std::optional<FeedResolveAction> feed_resolve_action_from_name(std::string_view name) {
    return find_name<FeedResolveAction>(feed_resolve_action_names, name);
}

// The index is not range-checked, so the value must be a declared enumerator. The view refers to a
// string literal and stays valid for the whole run.
std::string_view name_of(MissedRunPolicy value) {
    return missed_run_policy_names[static_cast<std::size_t>(value)];
}
std::string_view name_of(ScheduleRepeat value) {
    return schedule_repeat_names[static_cast<std::size_t>(value)];
}
std::string_view name_of(Weekday value) {
    return weekday_names[static_cast<std::size_t>(value)];
}
std::string_view name_of(FeedResolveAction value) {
    return feed_resolve_action_names[static_cast<std::size_t>(value)];
}

}  // namespace tolv::cli
