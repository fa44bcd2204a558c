/*
 * Turns the command line of the schedule verbs into typed records in two steps. A declare function
 * registers arguments with their choices, ranges and defaults on a Command; after parsing, the
 * matching read function copies the values out of ArgMatches. The two halves meet only through the
 * id texts, so an id changed in one must change in the other and in the group list. Create and
 * edit share one set of task options, but only create makes some of them required or gives them
 * defaults.
 */
#include "commands/schedules/args.h"

#include <stdexcept>

#include "cli/grammar/reading.h"

namespace tolv::cli {
namespace {

// Must stay within the range 1 to 10 declared for count.
constexpr std::uint8_t kDefaultPreviewCount = 5;
constexpr std::uint32_t kDefaultMaxOutputTokens = 8192;
constexpr std::uint32_t kDefaultMaxToolCalls = 24;
// Must stay within the range 1 to 200 declared for limit.
constexpr std::uint16_t kDefaultRunsLimit = 20;
// The largest unsigned 32-bit value, kept in a signed 64-bit constant because it does not fit a
// signed 32-bit one.
constexpr std::int64_t kU32Max = 4294967295;

// create requires what edit leaves optional, and documents a few options that edit does not.
enum class Form { Create, Edit };

// The id is the key the readers look up, while the long name is what the user types. They can
// differ: the id "connectors" belongs to `--connector`.
Arg text_option(const char* id, const char* long_name) {
    return Arg::option(id).long_name(long_name);
}

// Left optional here; preview and create add the requirement themselves, and edit does without it.
Arg repeat_option() {
    return text_option("repeat", "repeat").choices(collect_schedule_repeat_names());
}

// Values add up across uses and split at commas: `--weekdays mon,wed --weekdays fri` gives three
// values.
Arg weekdays_option() {
    return text_option("weekdays", "weekdays").choices(collect_weekday_names()).append().value_delimiter(',');
}

// The range is what lets optional_u8 narrow the value without loss. It is not tied to the repeat
// kind or to the length of a month.
Arg day_of_month_option() {
    return text_option("day_of_month", "day-of-month").u8().range(1, 31);
}

Arg schedule_id_positional() {
    return Arg::positional("schedule_id").required();
}

// The sixteen task fields shared by create and edit, in field order.
void declare_task_options(Command& command, Form form) {
    const bool create = form == Form::Create;
    // The three wrappers change an argument for create and hand it back untouched for edit.
    auto required_in_create = [&](Arg arg) { return create ? std::move(arg.required()) : std::move(arg); };
    auto help_in_create = [&](Arg arg, const char* help) { return create ? std::move(arg.help(help)) : std::move(arg); };
    // A default in edit would make an omitted option look typed: an edit with only `--title` would
    // also carry 8192 output tokens.
    auto default_in_create = [&](Arg arg, std::string value) {
        return create ? std::move(arg.default_value(std::move(value))) : std::move(arg);
    };
    command.arg(required_in_create(text_option("title", "title")));
    command.arg(required_in_create(help_in_create(text_option("instruction", "instruction"),
                                                  "Frozen instruction executed in a fresh run each occurrence")));
    command.arg(required_in_create(repeat_option()));
    command.arg(weekdays_option());
    command.arg(day_of_month_option());
    command.arg(required_in_create(text_option("at", "at")));
    command.arg(required_in_create(text_option("timezone", "timezone")));
    // The default is spelled through name_of, so the text follows the enum value and is not
    // written out a second time.
    command.arg(default_in_create(text_option("missed", "missed").choices(collect_missed_policy_names()),
                                  std::string(name_of(MissedRunPolicy::RunOnce))));
    command.arg(text_option("provider", "provider"));
    command.arg(text_option("model", "model"));
    // The lower bound refuses zero; the upper one admits the rest of the unsigned 32-bit range.
    command.arg(default_in_create(text_option("max_output_tokens", "max-output-tokens").u32().range(1, kU32Max),
                                  std::to_string(kDefaultMaxOutputTokens)));
    command.arg(default_in_create(text_option("max_tool_calls", "max-tool-calls").u32().range(1, kU32Max),
                                  std::to_string(kDefaultMaxToolCalls)));
    command.arg(help_in_create(text_option("grant_file", "grant-file"),
                               "CapabilityGrant JSON. Credentials must stay in connector settings"));
    // Unlike weekdays, this has no delimiter: several connectors need the option repeated, one id
    // for each use.
    command.arg(help_in_create(text_option("connectors", "connector").append(), "Enabled connector plugin id (repeatable)"));
    command.arg(help_in_create(text_option("plugins", "plugin").append(), "Other enabled native plugin id (repeatable)"));
    command.arg(text_option("space_id", "space-id"));
}

// Reached when the parser accepted a choice that the name lookup does not know. That means the two
// name lists disagree, which is a programming error and not bad input, hence logic_error.
[[noreturn]] void undeclared_value(std::string_view id, const std::string& text) {
    throw std::logic_error("'" + text + "' is not a declared value of " + std::string(id));
}

// Three outcomes: none when the option is absent, the enum value for a known name, and an
// exception for a name that has no value.
std::optional<ScheduleRepeat> optional_repeat(const ArgMatches& matches) {
    const auto text = matches.get_text("repeat");
    if (!text) {
        return std::nullopt;
    }
    const auto repeat = schedule_repeat_from_name(*text);
    if (!repeat) {
        undeclared_value("repeat", *text);
    }
    return repeat;
}

// The commands that use this declare the option as required; the check keeps the dereference valid
// if a declaration ever loses that.
ScheduleRepeat required_repeat(const ArgMatches& matches) {
    const auto repeat = optional_repeat(matches);
    if (!repeat) {
        throw_missing_argument("repeat");
    }
    return *repeat;
}

// Works like optional_repeat. In create the declared default supplies a text, so none is the
// normal result only in edit.
std::optional<MissedRunPolicy> optional_missed(const ArgMatches& matches) {
    const auto text = matches.get_text("missed");
    if (!text) {
        return std::nullopt;
    }
    const auto missed = missed_run_policy_from_name(*text);
    if (!missed) {
        undeclared_value("missed", *text);
    }
    return missed;
}

std::vector<Weekday> read_weekdays(const ArgMatches& matches) {
    std::vector<Weekday> weekdays;
    for (const std::uint8_t ordinal : collect_enum_arg_values(matches, "weekdays", weekday_names)) {
        // The cast relies on the Weekday values having the same order as weekday_names; reordering
        // one alone would shift the days.
        weekdays.push_back(static_cast<Weekday>(ordinal));
    }
    return weekdays;
}

// The declared range keeps these within their widths.
std::optional<std::uint8_t> optional_u8(const ArgMatches& matches, std::string_view id) {
    const auto value = matches.get_int(id);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(*value);
}

std::optional<std::vector<std::string>> optional_texts(const ArgMatches& matches, std::string_view id) {
    // Asked first so that an option which was not typed gives none and not a list. Edit needs that
    // difference to tell an untouched list from a given one.
    if (!matches.contains(id)) {
        return std::nullopt;
    }
    return matches.get_texts(id);
}

}  // namespace

void declare_schedules_list(Command& command) {
    command.hidden_alias("ls");
    command.group("SchedulesListArgs", {"all"});
    command.arg(Arg::flag("all").long_name("all").help("Include soft-deleted definitions"));
}

// Declares nothing but the id, so it suits verbs that need no other argument.
void declare_schedule_id(Command& command) {
    command.group("ScheduleIdArgs", {"schedule_id"});
    command.arg(schedule_id_positional());
}

// Takes the recurrence options that create and edit also use, and adds the requirement and help
// texts here. The time and the timezone are plain texts at this stage: their format is described
// to the user but not checked.
void declare_schedule_preview(Command& command) {
    command.group("SchedulePreviewArgs", {"repeat", "weekdays", "day_of_month", "at", "timezone", "count"});
    command.arg(repeat_option().required());
    command.arg(weekdays_option().help("Weekdays for weekly/selected-weekdays, e.g. --weekdays mon,wed,fri"));
    command.arg(day_of_month_option().help("Calendar day 1-31 for monthly recurrence"));
    command.arg(text_option("at", "at").required().help("Local wall-clock time in HH:MM"));
    command.arg(
        text_option("timezone", "timezone").required().help("IANA timezone, e.g. Asia/Shanghai or Europe/Oslo"));
    // `-n 3` asks for three; 0 and 11 fall outside the range. The default goes through to_string
    // because defaults are given as text.
    command.arg(text_option("count", "count")
                    .short_name('n')
                    .u8()
                    .range(1, 10)
                    .default_value(std::to_string(kDefaultPreviewCount)));
}

void declare_schedule_create(Command& command) {
    // Must list the same ids that declare_task_options registers.
    command.group("ScheduleCreateArgs",
                  {"title", "instruction", "repeat", "weekdays", "day_of_month", "at", "timezone", "missed", "provider",
                   "model", "max_output_tokens", "max_tool_calls", "grant_file", "connectors", "plugins", "space_id"});
    declare_task_options(command, Form::Create);
}

void declare_schedule_edit(Command& command) {
    // The ids of create with schedule_id in front; a new task option has to be added to both
    // lists.
    command.group("ScheduleEditArgs",
                  {"schedule_id", "title", "instruction", "repeat", "weekdays", "day_of_month", "at", "timezone",
                   "missed", "provider", "model", "max_output_tokens", "max_tool_calls", "grant_file", "connectors",
                   "plugins", "space_id"});
    command.arg(schedule_id_positional());
    declare_task_options(command, Form::Edit);
}

void declare_schedule_confirm(Command& command) {
    command.group("ScheduleConfirmArgs", {"schedule_id", "grant_file", "yes"});
    command.arg(schedule_id_positional());
    // Optional, so a confirmation can be read without a grant file.
    command.arg(text_option("grant_file", "grant-file"));
    // Only records the answer; a missing `--yes` is not refused while declaring or reading.
    command.arg(Arg::flag("yes").long_name("yes").short_name('y').help(
        "Confirm the unattended instruction and frozen authority"));
}

void declare_schedule_runs(Command& command) {
    command.group("ScheduleRunsArgs", {"schedule_id", "limit"});
    command.arg(schedule_id_positional());
    command.arg(text_option("limit", "limit")
                    .short_name('n')
                    .u16()
                    .range(1, 200)
                    .default_value(std::to_string(kDefaultRunsLimit)));
}

void declare_schedule_delete(Command& command) {
    command.group("ScheduleDeleteArgs", {"schedule_id", "yes"});
    command.arg(schedule_id_positional());
    command.arg(Arg::flag("yes").long_name("yes").short_name('y'));
}

SchedulesListArgs read_schedules_list(const ArgMatches& matches) {
    return {.all = required_flag(matches, "all")};
}

ScheduleIdArgs read_schedule_id(const ArgMatches& matches) {
    return {.schedule_id = required_text(matches, "schedule_id")};
}

// Weekdays and the day of the month are read whatever the repeat kind is; no combination is
// rejected here.
SchedulePreviewArgs read_schedule_preview(const ArgMatches& matches) {
    SchedulePreviewArgs args;
    args.repeat = required_repeat(matches);
    args.weekdays = read_weekdays(matches);
    args.day_of_month = optional_u8(matches, "day_of_month");
    args.at = required_text(matches, "at");
    args.timezone = required_text(matches, "timezone");
    // The declared maximum of 10 keeps this cast from losing anything.
    args.count = static_cast<std::uint8_t>(required_int(matches, "count"));
    return args;
}

ScheduleCreateArgs read_schedule_create(const ArgMatches& matches) {
    ScheduleCreateArgs args;
    args.title = required_text(matches, "title");
    args.instruction = required_text(matches, "instruction");
    args.repeat = required_repeat(matches);
    args.weekdays = read_weekdays(matches);
    args.day_of_month = optional_u8(matches, "day_of_month");
    args.at = required_text(matches, "at");
    args.timezone = required_text(matches, "timezone");
    const auto missed = optional_missed(matches);
    // The declared default normally fills this in; the check guards the dereference below.
    if (!missed) {
        throw_missing_argument("missed");
    }
    args.missed = *missed;
    args.provider = matches.get_text("provider");
    args.model = matches.get_text("model");
    // Read as required although the user may omit both limits, because the declared defaults
    // supply 8192 and 24.
    args.max_output_tokens = required_u32(matches, "max_output_tokens");
    args.max_tool_calls = required_u32(matches, "max_tool_calls");
    args.grant_file = matches.get_text("grant_file");
    // Plain lists are enough here: a new schedule has no earlier connectors or plugins to keep
    // apart from an option that was not typed.
    args.connectors = matches.get_texts("connectors");
    args.plugins = matches.get_texts("plugins");
    args.space_id = matches.get_text("space_id");
    return args;
}

// Only the id is required. After `--title New`, the title is set while the repeat, the time, the
// limits and the connector list hold no value, which lets a later step see what was typed.
ScheduleEditArgs read_schedule_edit(const ArgMatches& matches) {
    ScheduleEditArgs args;
    args.schedule_id = required_text(matches, "schedule_id");
    args.title = matches.get_text("title");
    args.instruction = matches.get_text("instruction");
    args.repeat = optional_repeat(matches);
    args.weekdays = read_weekdays(matches);
    args.day_of_month = optional_u8(matches, "day_of_month");
    args.at = matches.get_text("at");
    args.timezone = matches.get_text("timezone");
    args.missed = optional_missed(matches);
    args.provider = matches.get_text("provider");
    args.model = matches.get_text("model");
    args.max_output_tokens = optional_u32(matches, "max_output_tokens");
    args.max_tool_calls = optional_u32(matches, "max_tool_calls");
    args.grant_file = matches.get_text("grant_file");
    // Goes through optional_texts, unlike create, so that absence survives into the record.
    args.connectors = optional_texts(matches, "connectors");
    args.plugins = optional_texts(matches, "plugins");
    args.space_id = matches.get_text("space_id");
    return args;
}

ScheduleConfirmArgs read_schedule_confirm(const ArgMatches& matches) {
    ScheduleConfirmArgs args;
    args.schedule_id = required_text(matches, "schedule_id");
    args.grant_file = matches.get_text("grant_file");
    args.yes = required_flag(matches, "yes");
    return args;
}

ScheduleRunsArgs read_schedule_runs(const ArgMatches& matches) {
    ScheduleRunsArgs args;
    args.schedule_id = required_text(matches, "schedule_id");
    // The declared maximum of 200 fits 16 bits, so the cast keeps the value.
    args.limit = static_cast<std::uint16_t>(required_int(matches, "limit"));
    return args;
}

ScheduleDeleteArgs read_schedule_delete(const ArgMatches& matches) {
    ScheduleDeleteArgs args;
    args.schedule_id = required_text(matches, "schedule_id");
    // Passed on as typed; acting on a missing confirmation is left to the code that receives the
    // record.
    args.yes = required_flag(matches, "yes");
    return args;
}

}  // namespace tolv::cli
