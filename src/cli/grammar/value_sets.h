// The closed value sets of enumerated options shared by the `schedules` and `feed` grammars. Each
// set keeps one order, the declaration order, in which typed texts are compared and in which help
// and error messages list the values.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolv::cli {

enum class MissedRunPolicy { Skip, RunOnce };
enum class ScheduleRepeat { Daily, Weekdays, SelectedWeekdays, Weekly, Monthly };
enum class Weekday { Mon, Tue, Wed, Thu, Fri, Sat, Sun };
enum class FeedResolveAction {
    KeepNewerAsLatest,
    KeepOlderAsLatest,
    KeepBothLinked,
    NoChangeNeeded,
    Dismiss,
    CustomNoteOnly
};

inline constexpr std::array<std::string_view, 2> missed_run_policy_names{"skip", "run-once"};
inline constexpr std::array<std::string_view, 5> schedule_repeat_names{"daily", "weekdays", "selected-weekdays",
                                                                       "weekly", "monthly"};
inline constexpr std::array<std::string_view, 7> weekday_names{"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
inline constexpr std::array<std::string_view, 6> feed_resolve_action_names{
    "keep-newer-as-latest", "keep-older-as-latest", "keep-both-linked", "no-change-needed", "dismiss",
    "custom-note-only"};

// The names of a set, for record fields of its type (cli/grammar/fields.h).
inline std::span<const std::string_view> value_names(MissedRunPolicy) {
    return missed_run_policy_names;
}
inline std::span<const std::string_view> value_names(ScheduleRepeat) {
    return schedule_repeat_names;
}
inline std::span<const std::string_view> value_names(Weekday) {
    return weekday_names;
}
inline std::span<const std::string_view> value_names(FeedResolveAction) {
    return feed_resolve_action_names;
}

// The names of the values that are not hidden (all of them), in declaration order: the lists given to
// `Arg::choices` and shown as "[possible values: ...]".
std::vector<std::string> collect_missed_policy_names();
std::vector<std::string> collect_schedule_repeat_names();
std::vector<std::string> collect_weekday_names();
std::vector<std::string> collect_resolve_action_names();

// The value of a text the parser has already accepted (exact, case-sensitive); none for any other.
std::optional<MissedRunPolicy> missed_run_policy_from_name(std::string_view name);
std::optional<ScheduleRepeat> schedule_repeat_from_name(std::string_view name);
std::optional<Weekday> weekday_from_name(std::string_view name);
std::optional<FeedResolveAction> feed_resolve_action_from_name(std::string_view name);

std::string_view name_of(MissedRunPolicy value);
std::string_view name_of(ScheduleRepeat value);
std::string_view name_of(Weekday value);
std::string_view name_of(FeedResolveAction value);

}  // namespace tolv::cli
