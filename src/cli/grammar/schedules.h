// Grammar of `schedules`: durable recurring automations. The subcommands are declared by name; their
// arguments come with the schedules commands.
#pragma once

#include <optional>
#include <string_view>
#include <variant>

#include "cli/parser/parser.h"

namespace tolv::cli {

// `schedules` without a subcommand lists with `all` off.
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

struct SchedulesCommand {
    struct List {
        SchedulesListArgs args;
        bool operator==(const List&) const = default;
    };
    struct Show {
        ScheduleIdArgs args;
        bool operator==(const Show&) const = default;
    };
    struct Preview {
        SchedulePreviewArgs args;
        bool operator==(const Preview&) const = default;
    };
    struct Create {
        ScheduleCreateArgs args;
        bool operator==(const Create&) const = default;
    };
    struct Edit {
        ScheduleEditArgs args;
        bool operator==(const Edit&) const = default;
    };
    struct Confirm {
        ScheduleConfirmArgs args;
        bool operator==(const Confirm&) const = default;
    };
    struct Pause {
        ScheduleIdArgs args;
        bool operator==(const Pause&) const = default;
    };
    struct Resume {
        ScheduleIdArgs args;
        bool operator==(const Resume&) const = default;
    };
    struct Runs {
        ScheduleRunsArgs args;
        bool operator==(const Runs&) const = default;
    };
    struct Delete {
        ScheduleDeleteArgs args;
        bool operator==(const Delete&) const = default;
    };

    std::variant<List, Show, Preview, Create, Edit, Confirm, Pause, Resume, Runs, Delete> value;

    bool operator==(const SchedulesCommand&) const = default;
};

struct Schedules {
    std::optional<SchedulesCommand> command;  // absent: the listing with its defaults

    bool operator==(const Schedules&) const = default;
};

// Adds the "Schedules" group and the subcommands list, show, preview, create, edit, confirm, pause,
// resume, runs, delete.
void schedules_augment(Command& command);
// Whether `name` is one of the subcommands of `schedules`.
bool schedules_has_subcommand(std::string_view name);
// Reads the record with its optional subcommand; raises ReadError (cli/grammar/reading.h).
Schedules schedules_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
