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

// Binds the command-line options and positionals of the schedules verbs to plain records. Each
// record has a static declare that ties its members to the parser object it is handed, and the
// filled record then goes to the verb's handler. Create and edit share one option table, where the
// form decides what is required, documented or defaulted. Ranges are set here one option at a
// time; whether the fields fit each other, such as weekdays with the repeat kind, is checked later
// in build_recurrence.
inline constexpr std::uint8_t kDefaultPreviewCount = 5;
// The token and tool-call defaults also stand as literals in ScheduleCreateArgs and as separate
// constants in edit.cpp, where they replace an unusable stored count. A new value has to go into
// all three places.
inline constexpr std::uint32_t kDefaultMaxOutputTokens = 8192;
inline constexpr std::uint32_t kDefaultMaxToolCalls = 24;
inline constexpr std::uint16_t kDefaultRunsLimit = 20;
// The largest unsigned 32-bit value, held in 64 signed bits because it does not fit a signed
// 32-bit integer. It caps the two count options so that a parsed number fits its field.
inline constexpr std::int64_t kU32Max = 4294967295;

// create requires what edit leaves optional, and documents a few options that edit does not.
enum class TaskForm { Create, Edit };

// The comma splits one argument into several days, so `mon,wed,fri` gives three entries. Preview,
// create and edit all start from this option and so read days the same way.
inline Arg weekdays_option() {
    return named_option("weekdays").value_delimiter(',');
}

// Checks the bare range and knows nothing of the month, so 31 passes here whatever months the
// schedule will meet.
inline Arg day_of_month_option() {
    return named_option("day_of_month").range(1, 31);
}

template <class R>
void declare_schedule_id_positional(Fields<R>& f) {
    f.positional(&R::schedule_id, "schedule_id").required();
}

// The sixteen task fields shared by create and edit, in field order.
template <class R>
void declare_task_options(Fields<R>& f, TaskForm form) {
    const bool create = form == TaskForm::Create;
    // Each helper takes and returns Arg by value, so the result does not refer to the lambda's own
    // parameter. In the edit form the option comes back unchanged.
    auto required_in_create = [&](Arg arg) { return create ? std::move(arg.required()) : std::move(arg); };
    auto help_in_create = [&](Arg arg, const char* help) {
        return create ? std::move(arg.help(help)) : std::move(arg);
    };
    // Edit must get no defaults: schedules_edit treats a filled field as a requested change. A
    // default for `missed` would put missed_run_policy into every PATCH, and one for a count would
    // also trigger the fetch and resend of the model policy.
    auto default_in_create = [&](Arg arg, std::string value) {
        return create ? std::move(arg.default_value(std::move(value))) : std::move(arg);
    };
    // The members are bound by name through R, so both records must keep the same sixteen names,
    // though their types differ: title is a plain string in create and an optional in edit.
    f.arg(&R::title, required_in_create(named_option("title")));
    f.arg(&R::instruction,
          required_in_create(help_in_create(named_option("instruction"),
                                            "Frozen instruction executed in a fresh run each occurrence")));
    f.arg(&R::repeat, required_in_create(named_option("repeat")));
    f.arg(&R::weekdays, weekdays_option());
    f.arg(&R::day_of_month, day_of_month_option());
    f.arg(&R::at, required_in_create(named_option("at")));
    f.arg(&R::timezone, required_in_create(named_option("timezone")));
    // The default is handed over as text, so it comes from name_of and follows the option's own
    // spelling if that changes.
    f.arg(&R::missed, default_in_create(named_option("missed"), std::string(name_of(MissedRunPolicy::RunOnce))));
    f.arg(&R::provider, named_option("provider"));
    f.arg(&R::model, named_option("model"));
    f.arg(&R::max_output_tokens, default_in_create(named_option("max_output_tokens").range(1, kU32Max),
                                                   std::to_string(kDefaultMaxOutputTokens)));
    f.arg(&R::max_tool_calls,
          default_in_create(named_option("max_tool_calls").range(1, kU32Max), std::to_string(kDefaultMaxToolCalls)));
    f.arg(&R::grant_file, help_in_create(named_option("grant_file"),
                                         "CapabilityGrant JSON. Credentials must stay in connector settings"));
    // The field is plural because it collects values, while the user types the singular
    // `--connector` once per id. The plugins option works the same way.
    f.arg(&R::connectors, help_in_create(named_option("connectors").long_name("connector"),
                                         "Enabled connector plugin id (repeatable)"));
    f.arg(&R::plugins,
          help_in_create(named_option("plugins").long_name("plugin"), "Other enabled native plugin id (repeatable)"));
    f.arg(&R::space_id, named_option("space_id"));
}

// `schedules` without a verb lists with `all` off.
struct SchedulesListArgs {
    bool all = false;

    bool operator==(const SchedulesListArgs&) const = default;
    static void declare(auto& f) {
        f.command().hidden_alias("ls");
        f.flag(&SchedulesListArgs::all, "all").help("Include soft-deleted definitions");
    }
};
// Shared by show, pause and resume.
struct ScheduleIdArgs {
    std::string schedule_id;

    bool operator==(const ScheduleIdArgs&) const = default;
    static void declare(auto& f) { declare_schedule_id_positional(f); }
};
struct SchedulePreviewArgs {
    ScheduleRepeat repeat = ScheduleRepeat::Daily;
    std::vector<Weekday> weekdays;
    std::optional<std::uint8_t> day_of_month;
    std::string at;
    std::string timezone;
    // Must match kDefaultPreviewCount, which is what the parser applies; this literal counts when
    // the record is built without parsing.
    std::uint8_t count = 5;

    bool operator==(const SchedulePreviewArgs&) const = default;
    static void declare(auto& f) {
        using R = SchedulePreviewArgs;
        f.arg(&R::repeat, named_option("repeat").required());
        f.arg(&R::weekdays,
              weekdays_option().help("Weekdays for weekly/selected-weekdays, e.g. --weekdays mon,wed,fri"));
        f.arg(&R::day_of_month, day_of_month_option().help("Calendar day 1-31 for monthly recurrence"));
        f.arg(&R::at, named_option("at").required().help("Local wall-clock time in HH:MM"));
        f.arg(&R::timezone,
              named_option("timezone").required().help("IANA timezone, e.g. Asia/Shanghai or Europe/Oslo"));
        f.arg(&R::count,
              named_option("count").short_name('n').range(1, 10).default_value(std::to_string(kDefaultPreviewCount)));
    }
};
struct ScheduleCreateArgs {
    std::string title;
    std::string instruction;
    ScheduleRepeat repeat = ScheduleRepeat::Daily;
    std::vector<Weekday> weekdays;
    // Stays empty unless given, because build_recurrence demands a day for monthly and rejects one
    // for the other kinds.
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
    static void declare(auto& f) { declare_task_options(f, TaskForm::Create); }
};
// Every field but the id is absent when not given; what an absent field means is the handler's.
struct ScheduleEditArgs {
    std::string schedule_id;
    std::optional<std::string> title;
    std::optional<std::string> instruction;
    std::optional<ScheduleRepeat> repeat;
    // Not an optional like its neighbours: an empty list stands for "not given". Days without a
    // new repeat make schedules_edit throw.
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
    // The optional separates "not given" from a list. When it is set, schedules_edit sends the
    // whole list, not single additions or removals.
    std::optional<std::vector<std::string>> connectors;
    std::optional<std::vector<std::string>> plugins;
    std::optional<std::string> space_id;

    bool operator==(const ScheduleEditArgs&) const = default;
    static void declare(auto& f) {
        declare_schedule_id_positional(f);
        declare_task_options(f, TaskForm::Edit);
    }
};
struct ScheduleConfirmArgs {
    std::string schedule_id;
    std::optional<std::string> grant_file;
    bool yes = false;

    bool operator==(const ScheduleConfirmArgs&) const = default;
    static void declare(auto& f) {
        using R = ScheduleConfirmArgs;
        declare_schedule_id_positional(f);
        f.arg(&R::grant_file, named_option("grant_file"));
        f.flag(&R::yes, "yes").short_name('y').help("Confirm the unattended instruction and frozen authority");
    }
};
struct ScheduleRunsArgs {
    std::string schedule_id;
    // Kept equal to kDefaultRunsLimit; the accepted range of 1 to 200 fits easily in 16 bits.
    std::uint16_t limit = 20;

    bool operator==(const ScheduleRunsArgs&) const = default;
    static void declare(auto& f) {
        declare_schedule_id_positional(f);
        f.arg(&ScheduleRunsArgs::limit,
              named_option("limit").short_name('n').range(1, 200).default_value(std::to_string(kDefaultRunsLimit)));
    }
};
struct ScheduleDeleteArgs {
    std::string schedule_id;
    bool yes = false;

    bool operator==(const ScheduleDeleteArgs&) const = default;
    static void declare(auto& f) {
        declare_schedule_id_positional(f);
        f.flag(&ScheduleDeleteArgs::yes, "yes").short_name('y');
    }
};

// `list` also answers to the hidden `ls`.

}  // namespace tolv::cli
