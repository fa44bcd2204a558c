// Records of the `schedules` verbs: durable recurring automations, each with its declaration; the
// recurrence, time, grant and plugin fields are interpreted by the handlers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/grammar/fields.h"
#include "cli/grammar/value_sets.h"

namespace tolv::cli {

// `schedules` without a verb lists with `all` off.
struct SchedulesListArgs {
    bool all = false;

    bool operator==(const SchedulesListArgs&) const = default;
};
// Shared by show, pause and resume.
struct ScheduleIdArgs {
    std::string schedule_id;

    bool operator==(const ScheduleIdArgs&) const = default;
};
struct SchedulePreviewArgs {
    ScheduleRepeat repeat = ScheduleRepeat::Daily;
    std::vector<Weekday> weekdays;
    std::optional<std::uint8_t> day_of_month;
    std::string at;
    std::string timezone;
    std::uint8_t count = 5;

    bool operator==(const SchedulePreviewArgs&) const = default;
};
struct ScheduleCreateArgs {
    std::string title;
    std::string instruction;
    ScheduleRepeat repeat = ScheduleRepeat::Daily;
    std::vector<Weekday> weekdays;
    std::optional<std::uint8_t> day_of_month;
    std::string at;
    std::string timezone;
    MissedRunPolicy missed = MissedRunPolicy::RunOnce;
    std::optional<std::string> provider;
    std::optional<std::string> model;
    std::uint32_t max_output_tokens = 8192;
    std::uint32_t max_tool_calls = 24;
    std::optional<std::string> grant_file;
    std::vector<std::string> connectors;
    std::vector<std::string> plugins;
    std::optional<std::string> space_id;

    bool operator==(const ScheduleCreateArgs&) const = default;
};
// Every field but the id is absent when not given; what an absent field means is the handler's.
struct ScheduleEditArgs {
    std::string schedule_id;
    std::optional<std::string> title;
    std::optional<std::string> instruction;
    std::optional<ScheduleRepeat> repeat;
    std::vector<Weekday> weekdays;
    std::optional<std::uint8_t> day_of_month;
    std::optional<std::string> at;
    std::optional<std::string> timezone;
    std::optional<MissedRunPolicy> missed;
    std::optional<std::string> provider;
    std::optional<std::string> model;
    std::optional<std::uint32_t> max_output_tokens;
    std::optional<std::uint32_t> max_tool_calls;
    std::optional<std::string> grant_file;
    std::optional<std::vector<std::string>> connectors;
    std::optional<std::vector<std::string>> plugins;
    std::optional<std::string> space_id;

    bool operator==(const ScheduleEditArgs&) const = default;
};
struct ScheduleConfirmArgs {
    std::string schedule_id;
    std::optional<std::string> grant_file;
    bool yes = false;

    bool operator==(const ScheduleConfirmArgs&) const = default;
};
struct ScheduleRunsArgs {
    std::string schedule_id;
    std::uint16_t limit = 20;

    bool operator==(const ScheduleRunsArgs&) const = default;
};
struct ScheduleDeleteArgs {
    std::string schedule_id;
    bool yes = false;

    bool operator==(const ScheduleDeleteArgs&) const = default;
};

// `list` also answers to the hidden `ls`.
void declare_schedules_list(Command& command);
void declare_schedule_id(Fields<ScheduleIdArgs>& f);
void declare_schedule_preview(Fields<SchedulePreviewArgs>& f);
void declare_schedule_create(Fields<ScheduleCreateArgs>& f);
void declare_schedule_edit(Fields<ScheduleEditArgs>& f);
void declare_schedule_confirm(Fields<ScheduleConfirmArgs>& f);
void declare_schedule_runs(Fields<ScheduleRunsArgs>& f);
void declare_schedule_delete(Fields<ScheduleDeleteArgs>& f);

}  // namespace tolv::cli
