// `config settings`: the report of the server's kdiredava-processing switches and numbers, and the
// change of one setting, typed on this side before it is sent.
#include <array>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <variant>

#include "commands/config/processing_settings.h"
#include "commands/config/server_config.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_document.h"
#include "core/json/json_read.h"
#include "core/output/style.h"

namespace tolv {
namespace {

// Shows the settings as two blocks of rows in a fixed order, or posts an object holding the one
// setting to change. The two tables below drive the report: they decide which keys are copied out
// of the reply, and then how each is labelled and formatted. Under --json the tables are bypassed
// and the reply is printed whole. For a change, the value read by kind is used twice, as JSON in
// the request and as text in the confirmation.
constexpr const char* kSettingsPath = "/settings/kdiredava-processing";

// Row order is print order. The count is written out: one row too many does not compile, while one
// too few leaves a pair of null pointers that the report would read as text.
constexpr std::array<std::pair<const char*, const char*>, 13> kSwitchRows{{
    {"backgroundIntelligence", "Background Intelligence"},
    {"autoDailyBriefing", "Daily Briefing"},
    {"autoKGExtraction", "KG Extraction"},
    {"autoCommunityDetection", "Community Detection"},
    {"autoEVOLVESDetection", "EVOLVES Detection"},
    {"autoCrystallization", "Crystallization"},
    {"autoInsightDetection", "Insight Detection"},
    {"autoThreadAnalysis", "Thread Summaries"},
    {"autoWMRefresh", "Working Memory Refresh"},
    {"generateCommunityAISummary", "Community AI Summaries"},
    {"autoDecayRefresh", "Decay Score Refresh"},
    {"autoMemoryMaintenance", "Memory Health Review"},
    {"autoMemoryCompaction", "Memory Compaction"},
}};

// One numeric line of the report. Here the label carries its own indent and colon, which the
// switch labels leave to the printing loop.
struct NumberRow {
    const char* key;
    const char* label;
    bool whole;
    // Shown when the reply has no number under the key; it is never sent to the server.
    double fallback;
    const char* suffix;
};

// A reply without "briefingHour" prints 5:00, and a value of 7 prints 7:00, with no leading zero.
constexpr std::array<NumberRow, 4> kNumberRows{{
    {"briefingHour", "  Briefing Hour:", true, 5, ":00"},
    {"communityDetectionIntervalDays", "  Community Interval:", true, 14, " days"},
    {"communityResolution", "  Community Resolution:", false, 1, ""},
    {"kgExtractionConfidence", "  KG Extraction Confidence:", false, 0.7, ""},
}};

// Labels are ASCII: their width is their length.
std::string padded(std::string_view label, std::size_t width) {
    std::string text(label);
    // The test keeps the unsigned subtraction from wrapping round; a label that is too long is
    // returned uncut.
    if (text.size() < width) {
        text.append(width - text.size(), ' ');
    }
    return text;
}

// Toward zero, saturating at the limits of a signed 64-bit integer.
std::int64_t truncated(double value) {
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    // The largest signed 64-bit integer has no exact double, so the bound is 2^63 itself and
    // equality already saturates.
    if (value >= kLimit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value <= -kLimit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    // Casting a value beyond the limits would be undefined behaviour, hence the tests above. 14.9
    // gives 14, and -14.9 gives -14.
    return static_cast<std::int64_t>(value);
}

std::string number_text(const Json& settings, const NumberRow& row) {
    if (row.whole) {
        // The integer reading comes first because a double cannot hold every integer above 2^53
        // exactly. Only when it yields nothing is the number read as a double and cut.
        if (const auto exact = json_member_i64(settings, row.key)) {
            return std::to_string(*exact);
        }
        return std::to_string(truncated(json_member_f64(settings, row.key).value_or(row.fallback)));
    }
    return format_shortest_decimal(json_member_f64(settings, row.key).value_or(row.fallback));
}

Json value_json(const ProcessingSettingValue& value) {
    // Each alternative keeps its own JSON type, so a decimal 2 is sent as floating point, not as
    // an integer. The parentheses matter: braces could build an array.
    return std::visit([](auto typed) { return Json(typed); }, value);
}

// The typed value as the confirmation shows it: a whole decimal keeps one fractional zero.
std::string value_text(const ProcessingSettingValue& value) {
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag ? "true" : "false";
    }
    if (const auto* whole = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*whole);
    }
    std::string text = format_shortest_decimal(std::get<double>(value));
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

}  // namespace

void config_settings_show(Context& context) {
    // Declared outside the block so that the reply document is released before printing. It stays
    // null when the reply has no "settings", and the rows then show "off" and the fallbacks.
    Json settings;
    {
        const JsonDocument reply = context.client().get_document(kSettingsPath, {}, timeouts::kQuickSeconds);
        if (context.json()) {
            context.print_json_view(reply.root());
            return;
        }
        // Only the settings the rows show are read.
        std::vector<std::string_view> keys;
        // Both loops collect from the tables, so a new row is fetched without further change here.
        for (const auto& row : kSwitchRows) {
            keys.push_back(row.first);
        }
        for (const NumberRow& row : kNumberRows) {
            keys.push_back(row.key);
        }
        if (const auto member = reply.root().find("settings")) {
            settings = member->picked(keys);
        }
    }
    TextOut& out = context.out();
    out << "\nKdiredava Processing Settings\n\n";
    for (const auto& [key, label] : kSwitchRows) {
        out << "  " << padded(label, 30) << ' ' << (json_member_true(settings, key) ? "on" : "off") << '\n';
    }
    out << '\n';
    for (const NumberRow& row : kNumberRows) {
        out << padded(row.label, 31) << number_text(settings, row) << row.suffix << '\n';
    }
    out << '\n';
}

void config_settings_set(const cli::SettingsSetArgs& args, Context& context) {
    const ProcessingSettingValue value = read_processing_setting(args.key, args.value);
    Json body = Json::object();
    body[args.key] = value_json(value);
    const Json reply = context.client().post_json(kSettingsPath, body, timeouts::kQuickSeconds);
    // This has to precede the confirmation, which shows the value as it was sent and not one taken
    // from the reply.
    exit_on_reply_error(reply, "Failed to update setting", context);
    context.emit([&] { return reply; },
                 [&](TextOut& out) { out << "Set " << args.key << " = " << value_text(value) << '\n'; });
}

}  // namespace tolv
