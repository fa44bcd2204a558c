// Records of the `schedules` verbs: durable recurring automations. The verbs are declared by name so
// far; each record gains its fields with the verb's arguments.
#pragma once

namespace tolv::cli {

// `schedules` without a verb lists with `all` off.
struct SchedulesListArgs {
    bool all = false;

    bool operator==(const SchedulesListArgs&) const = default;
};
// Shared by show, pause and resume.
struct ScheduleIdArgs {
    bool operator==(const ScheduleIdArgs&) const = default;
};
struct SchedulePreviewArgs {
    bool operator==(const SchedulePreviewArgs&) const = default;
};
struct ScheduleCreateArgs {
    bool operator==(const ScheduleCreateArgs&) const = default;
};
struct ScheduleEditArgs {
    bool operator==(const ScheduleEditArgs&) const = default;
};
struct ScheduleConfirmArgs {
    bool operator==(const ScheduleConfirmArgs&) const = default;
};
struct ScheduleRunsArgs {
    bool operator==(const ScheduleRunsArgs&) const = default;
};
struct ScheduleDeleteArgs {
    bool operator==(const ScheduleDeleteArgs&) const = default;
};

}  // namespace tolv::cli
