// The two plans of background work that wait for a decision, as `feed inbox` shows them: the Memory
// Health state (relationship-review backlog, catch-up lane, cleanup candidates) and the kdiredava-graph
// dead letters a repair wave could take, each with the commands that act on it.
#pragma once

#include <cstdint>
#include <optional>

#include "core/output/json_output.h"

namespace tolv {

class TextOut;

struct MemoryHealthSummary {
    std::optional<std::int64_t> catchup_target_days;
    std::int64_t relation_backlog = 0;
    std::int64_t cleanup_candidates = 0;
    bool catchup_active = false;

    bool needs_attention() const { return relation_backlog > 0 || cleanup_candidates > 0 || catchup_active; }
};

// From the reply of GET /agent/trigger/memory-cleanup/plan; missing or odd values read as zero / off.
MemoryHealthSummary memory_health_from_plan(const Json& plan);
// The "Memory Health" block, or nothing when there is nothing to act on.
void print_memory_health(TextOut& out, const MemoryHealthSummary& summary);

struct KgRepairCounts {
    std::int64_t dead_letter_count = 0;
    std::int64_t selected_count = 0;
    std::int64_t model_incompatible = 0;
    std::int64_t provider_stream_decode = 0;
    std::int64_t provider_transient = 0;
    std::int64_t manual_review = 0;
};

// From the reply of GET /agent/trigger/kg-extraction/plan: its "plan" when it has that key, else the
// reply itself.
KgRepairCounts kg_repair_counts_from_plan(const Json& plan);
// The "Kdiredava Graph repair" block when memories are dead-lettered, else nothing.
void print_kg_repair(TextOut& out, const KgRepairCounts& counts);

}  // namespace tolv
