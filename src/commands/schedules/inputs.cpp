// The pieces of a recurring task that the handlers build from the command line before anything is
// sent, and the text form of a task the server returns.
#include <nlohmann/json.hpp>

#include "cli/parser/values.h"
#include "commands/schedules/capability_grant.h"
#include "commands/schedules/schedules.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/json/bounded_json.h"
#include "core/json/json_read.h"
#include "core/output/quoted_literal.h"
#include "core/output/text_out.h"

namespace tolv {
namespace {

using cli::ScheduleRepeat;

// The kind as the server spells it (an underscore where the option value has a hyphen).
std::string_view kind_text(ScheduleRepeat repeat) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a kind is added.
    switch (repeat) {
        case ScheduleRepeat::Daily:
            return "daily";
        case ScheduleRepeat::Weekdays:
            return "weekdays";
        case ScheduleRepeat::SelectedWeekdays:
            return "selected_weekdays";
        case ScheduleRepeat::Weekly:
            return "weekly";
        case ScheduleRepeat::Monthly:
            return "monthly";
    }
    return "";
}

// Whether the given weekdays and day of month fit the kind, and the message when they do not.
bool recurrence_fits(ScheduleRepeat repeat, std::size_t weekday_count, bool has_day, std::string_view& message) {
    // Each case sets its message before testing, even when the inputs fit, so the caller may read
    // it only after a false result.
    switch (repeat) {
        case ScheduleRepeat::Daily:
            message = "daily does not accept --weekdays or --day-of-month";
            return weekday_count == 0 && !has_day;
        case ScheduleRepeat::Weekdays:
            message = "weekdays does not accept --weekdays or --day-of-month";
            return weekday_count == 0 && !has_day;
        case ScheduleRepeat::SelectedWeekdays:
            message = "selected-weekdays requires --weekdays";
            return weekday_count > 0 && !has_day;
        case ScheduleRepeat::Weekly:
            message = "weekly requires exactly one --weekdays value";
            // Two days such as `mon,wed` give a count of 2 and fail here; they belong to
            // selected-weekdays.
            return weekday_count == 1 && !has_day;
        case ScheduleRepeat::Monthly:
            message = "monthly requires --day-of-month";
            return weekday_count == 0 && has_day;
    }
    return false;
}

// Accepts any value that fits eight bits, so an hour of 99 gets through and is stopped by the
// range check in parse_schedule_time. A failed read keeps the reader's reason and adds which part
// was wrong.
std::uint8_t time_part(std::string_view text, const char* what) {
    const auto read = cli::read_u8_text(text);
    if (const auto* reason = std::get_if<std::string_view>(&read)) {
        Error error{std::string(*reason)};
        error.context(std::string("invalid schedule ") + what);
        throw error;
    }
    return std::get<std::uint8_t>(read);
}

void labelled_line(TextOut& out, std::string_view label, const Json& task, std::string_view key) {
    constexpr std::size_t kLabelWidth = 12;
    // Pads labels to a common column: `  ID:` has 5 characters and gets 7 spaces. A label must not
    // exceed 12 characters, because the subtraction is unsigned and would wrap to a huge count.
    out << label << std::string(kLabelWidth - label.size(), ' ') << json_str_or_empty(task, key) << '\n';
}

}  // namespace

Json build_recurrence(ScheduleRepeat repeat, const std::vector<cli::Weekday>& weekdays,
                      std::optional<std::uint8_t> day_of_month) {
    std::string_view message;
    // The count includes repeated days, so the same day listed twice does not pass as one day for
    // weekly.
    if (!recurrence_fits(repeat, weekdays.size(), day_of_month.has_value(), message)) {
        throw Error(std::string(message));
    }
    Json numbers = Json::array();
    for (const cli::Weekday day : weekdays) {
        // Sends the enumerator's value plus one, so value 0 becomes 1. Reordering the Weekday
        // enumerators would change the days sent.
        numbers.push_back(static_cast<int>(day) + 1);
    }
    Json recurrence = Json::object();
    recurrence["kind"] = kind_text(repeat);
    // All three keys are present for every kind. Monthly on day 15 gives an empty weekdays array
    // and day_of_month 15; daily gives an empty array and null.
    recurrence["weekdays"] = std::move(numbers);
    recurrence["day_of_month"] = day_of_month ? Json(*day_of_month) : Json(nullptr);
    return recurrence;
}

Json parse_schedule_time(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        throw Error("invalid time " + quote_text_literal(text) + "; expected HH:MM");
    }
    // Splits at the first colon, so `18:30` yields hour 18 and minute 30, while a second colon
    // would stay in the minute text.
    const std::uint8_t hour = time_part(text.substr(0, colon), "hour");
    const std::uint8_t minute = time_part(text.substr(colon + 1), "minute");
    // Upper bounds are enough because both parts are unsigned. `24:00` is refused.
    if (hour > 23 || minute > 59) {
        throw Error("time must be between 00:00 and 23:59");
    }
    Json time = Json::object();
    time["hour"] = hour;
    time["minute"] = minute;
    return time;
}

std::optional<Json> read_capability_grant(const std::optional<std::string>& path, const FileSystem& fs) {
    if (!path) {
        return std::nullopt;
    }
    // Reading and parsing are wrapped separately so that the error says which step failed for this
    // path.
    const std::string content = with_context([&] { return context::reading_capability_grant(*path); },
                                             [&] { return fs.read_all(*path, kWholeInputCap); });
    Json grant = with_context([&] { return context::parsing_capability_grant(*path); },
                              [&] {
                                  // The JSON reader would skip a byte-order mark; a grant file must not
                                  // carry one.
                                  if (content.starts_with("\xEF\xBB\xBF")) {
                                      throw Error("byte-order mark before the JSON document");
                                  }
                                  return parse_outside_json(content);
                              });
    // Valid JSON can still be an array or a number, which is refused here. The members of the
    // object are not examined; it goes into the request as parsed.
    if (!grant.is_object()) {
        throw Error("capability grant must be a JSON object");
    }
    return grant;
}

// Turns ids `a` and `b` into two objects with one plugin_id each, in the given order; an empty
// list gives an empty array, not null.
Json plugin_id_objects(const std::vector<std::string>& ids) {
    Json objects = Json::array();
    for (const auto& id : ids) {
        Json object = Json::object();
        object["plugin_id"] = id;
        objects.push_back(std::move(object));
    }
    return objects;
}

std::string_view missed_run_policy_text(cli::MissedRunPolicy missed) {
    return missed == cli::MissedRunPolicy::Skip ? "skip" : "run_once";
}

// The id is encoded as one segment, so a slash inside it cannot add another level to the path.
std::string schedule_path(std::string_view schedule_id) {
    return "/agent/quorel/schedules/" + encode_path_segment(schedule_id);
}

// Accepts a task wrapped under `schedule` or a bare one. The result refers into the argument, so
// the reply must outlive it; do not pass a temporary and keep the reference.
const Json& reply_task(const Json& reply) {
    const Json* task = json_member(reply, "schedule");
    return task != nullptr ? *task : reply;
}

void print_schedule(const Json& task, TextOut& out) {
    out << json_member_text(task, "title").value_or("Recurring task") << '\n';
    labelled_line(out, "  ID:", task, "id");
    labelled_line(out, "  Status:", task, "status");
    // The reason line appears only when the task carries that text, while the other labelled lines
    // are printed even if their value is empty.
    if (json_member_text(task, "pause_reason")) {
        labelled_line(out, "  Reason:", task, "pause_reason");
    }
    labelled_line(out, "  Next run:", task, "next_run_at");
    labelled_line(out, "  Timezone:", task, "timezone");
    out << '\n' << json_str_or_empty(task, "instruction") << '\n';
}

}  // namespace tolv
