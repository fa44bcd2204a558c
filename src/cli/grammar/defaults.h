// Default texts of the options whose defaults are typed numbers. Each option has its own slot; the
// text is made once, on first use, and then serves for the rest of the run.
#pragma once

#include <string>

namespace tolv::cli {

enum class DefaultSlot {
    SchedulesPreviewCount,           // u8 5
    SchedulesRunsLimit,              // u16 20
    EntitiesRepairTimestampsLimit,   // u16 50
    ServePort,                       // u16 14242
    FeedReviewsOffset,               // u32 0
    LibraryReadOffset,               // u32 0
    ThreadsListOffset,               // u32 0
    ThreadsShowOffset,               // u32 0
    GraphExpandDepth,                // u32 1
    SkillsSharpenRounds,             // u32 4
    FeedKgRepairBatchSize,           // u32 5
    LibrarySearchChunksLimit,        // u32 5
    SkillsMatchLimit,                // u32 5
    FeedDays,                        // u32 7
    MemoriesListLimit,               // u32 10
    MemoriesSearchLimit,             // u32 10
    ThreadsListLimit,                // u32 10
    ThreadsSearchLimit,              // u32 10
    ThreadsShowLimit,                // u32 10
    CommunitiesLimit,                // u32 20
    FeedInboxLimit,                  // u32 20
    FeedReviewsLimit,                // u32 20
    FsRecallK,                       // u32 20
    GraphEvolvesLimit,               // u32 20
    GraphExpandLimit,                // u32 20
    LibraryListLimit,                // u32 20
    LibrarySearchLimit,              // u32 20
    WikiTopicsLimit,                 // u32 20
    SchedulesCreateMaxToolCalls,     // u32 24
    WorkingMemoryHistoryLimit,       // u32 30
    FsFindLimit,                     // u32 50
    FsGrepLimit,                     // u32 50
    MemoriesLinkListLimit,           // u32 50
    MemoriesReclassifyLimit,         // u32 50
    FeedLimit,                       // u32 100
    SkillsListLimit,                 // u32 100
    FsLsLimit,                       // u32 200
    MemoriesReclassifyScanLimit,     // u32 250
    FeedKgRepairScanLimit,           // u32 500
    LibraryReadLimit,                // u32 8000
    SchedulesCreateMaxOutputTokens,  // u32 8192
    ThreadsSaveCheckpointBatchSize,  // u64 128
    ThreadsSyncCheckpointBatchSize,  // u64 128
    RulesUpsertPriority,             // i64 50
    MemoriesAddImportance,           // f64 0.5
    MemoriesReclassifyMinConfidence, // f64 0.78
    CommunitiesDetectResolution,     // f64 1.0
    MemoriesLinkAddConfidence,       // f64 1.0
    MemoriesLinkAddStrength,         // f64 1.0
    MemoriesReclassifyWaitTimeout,   // f64 120.0
    LibraryExtractWaitTimeout,       // f64 300.0
    Count
};

// The option's default text, built on first use; valid until the process ends.
const std::string& default_text(DefaultSlot slot);

// Integers as plain digits; decimals as the shortest round-trip digits in positional notation
// ("1", "0.5", "0.78", "120").
std::string format_default_integer(long long value);
std::string format_default_decimal(double value);

}  // namespace tolv::cli
