/*
 * Turns the two maintenance plans into small count records and prints them as text blocks with the
 * commands that act on them. Reading and printing are separate steps: the readers reduce JSON to
 * plain numbers and a flag, with zero or off for what is absent, and the printers need only those
 * records, so the JSON can be dropped in between. Each printer writes nothing when its record
 * holds nothing to act on, and otherwise closes its block with a blank line.
 */
#include "commands/feed/health.h"

#include <nlohmann/json.hpp>
#include <string>

#include "commands/feed/review_items.h"
#include "core/json/json_read.h"
#include "core/output/text_out.h"

namespace tolv {
namespace {

// Walks the keys as a path from the outer object inwards; a path that leads nowhere gives nullopt,
// so callers choose their own fallback.
std::optional<std::int64_t> integer_at(const Json& value, std::initializer_list<std::string_view> keys) {
    const Json* found = json_member_at(value, keys);
    return found != nullptr ? json_as_i64(*found) : std::nullopt;
}

}  // namespace

MemoryHealthSummary memory_health_from_plan(const Json& plan) {
    MemoryHealthSummary summary;
    // The governance count wins whenever it can be read, even at 0: a count of 0 with 12 remaining
    // gives 0, and only an absent or unreadable count falls back to catch_up.remaining.
    summary.relation_backlog = integer_at(plan, {"governance", "relation_review_backlog_count"})
                                   .value_or(integer_at(plan, {"catch_up", "remaining"}).value_or(0));
    summary.cleanup_candidates = integer_at(plan, {"plan", "candidate_count"}).value_or(0);
    const Json* active = json_member_at(plan, {"catch_up", "active"});
    // The type test comes before get<bool>, which throws in nlohmann/json on a value that is not a
    // boolean; a text "true" thus reads as off.
    summary.catchup_active = active != nullptr && active->is_boolean() && active->get<bool>();
    summary.catchup_target_days = integer_at(plan, {"catch_up", "target_days"});
    return summary;
}

void print_memory_health(TextOut& out, const MemoryHealthSummary& summary) {
    if (summary.relation_backlog > 0) {
        out << "Memory Health\n";
        if (summary.catchup_active) {
            out << "  catch-up running: " << summary.relation_backlog << " relationship reviews remaining, target "
                << summary.catchup_target_days.value_or(3) << " day(s)\n"
                << "  stop: tolv feed catchup --horizon off\n";
        } else {
            out << "  backlog: " << summary.relation_backlog
                << " relationship reviews can be caught up without opening the app\n"
                << "  start: tolv feed catchup --horizon 3\n"
                << "  faster: tolv feed catchup --horizon today\n";
        }
    } else {
        // With no backlog, the heading is still due when cleanup candidates or a running catch-up
        // remain, so this early return must come before it.
        if (summary.cleanup_candidates <= 0 && !summary.catchup_active) {
            return;
        }
        out << "Memory Health\n";
        if (summary.catchup_active) {
            out << "  catch-up is active but no relationship-review backlog is currently visible\n"
                << "  stop: tolv feed catchup --horizon off\n";
        }
    }
    if (summary.cleanup_candidates > 0) {
        out << "  cleanup review: " << summary.cleanup_candidates
            << " older memories may need review; low-risk archive still uses the bounded autonomous lane\n";
    }
    out << '\n';
}

KgRepairCounts kg_repair_counts_from_plan(const Json& plan) {
    const Json* nested = json_member(plan, "plan");
    const Json& base = nested != nullptr ? *nested : plan;
    KgRepairCounts counts;
    counts.dead_letter_count = integer_at(base, {"dead_letter_count"}).value_or(0);
    counts.selected_count = integer_at(base, {"selected_count"}).value_or(0);
    counts.model_incompatible = integer_at(base, {"repair_counts", "model_incompatible"}).value_or(0);
    counts.provider_stream_decode = integer_at(base, {"repair_counts", "provider_stream_decode"}).value_or(0);
    counts.provider_transient = integer_at(base, {"repair_counts", "provider_transient"}).value_or(0);
    counts.manual_review = integer_at(base, {"repair_counts", "manual_review"}).value_or(0);
    return counts;
}

void print_kg_repair(TextOut& out, const KgRepairCounts& counts) {
    if (counts.dead_letter_count <= 0) {
        return;
    }
    out << "Kdiredava Graph repair\n";
    out << "  dead-lettered memories: " << counts.dead_letter_count << " (" << counts.selected_count
        << " selectable in the next bounded wave)\n";
    std::string kinds;
    // Zero counts are skipped, and the separator depends on what is already there: 2
    // model_incompatible and 1 manual_review give "2 model/lane, 1 manual".
    const auto add = [&](std::int64_t count, std::string_view name) {
        if (count > 0) {
            kinds += (kinds.empty() ? "" : ", ") + std::to_string(count) + " " + std::string(name);
        }
    };
    add(counts.model_incompatible, "model/lane");
    add(counts.provider_stream_decode, "provider stream");
    add(counts.provider_transient, "transient provider");
    add(counts.manual_review, "manual");
    if (!kinds.empty()) {
        out << "  repair kinds: " << kinds << '\n';
    }
    out << "  preview: tolv feed kg-repair\n";
    if (counts.selected_count > 0) {
        out << "  run:     tolv feed kg-repair --run\n";
    }
    out << '\n';
}

}  // namespace tolv
