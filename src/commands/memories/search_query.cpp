/*
 * Builds the query pairs of a memory search from the parsed options. q, limit and mode are sent on
 * every search, and the other pairs follow only when their option or Space gives a value. The
 * pairs are appended in the order the header states, so the order of the statements matters.
 */
#include "commands/memories/search_query.h"

#include "commands/memories/search_filters.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// Leaves the pair out both when the option is absent and when nothing remains after trimming: "
// 7d " is sent as "7d", "   " not at all.
void append_trimmed(QueryPairs& pairs, const char* key, const std::optional<std::string>& value) {
    if (!value) {
        return;
    }
    const std::string_view trimmed = trim_white_space(*value);
    if (!trimmed.empty()) {
        pairs.emplace_back(key, std::string(trimmed));
    }
}

}  // namespace

std::string join_query_words(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) {
        // Compares addresses, not text, so a repeated word still gets its blank: {"a", "a"} gives
        // "a a".
        if (&word != &words.front()) {
            text += ' ';
        }
        text += word;
    }
    return text;
}

QueryPairs memory_search_query(const cli::MemSearchArgs& args, const std::optional<std::string>& space_id) {
    QueryPairs pairs;
    pairs.emplace_back("q", join_query_words(args.query));
    pairs.emplace_back("limit", std::to_string(args.limit));
    // Any mode other than exactly "deep" is sent as "fast".
    pairs.emplace_back("mode", args.mode == "deep" ? "deep" : "fast");
    if (space_id) {
        pairs.emplace_back("space_id", *space_id);
    }
    append_label_pairs(pairs, args.labels);
    // One pair per filter, all under the same key, in the order given.
    for (const auto& filter : args.metadata) {
        pairs.emplace_back("metadata", filter);
    }
    if (args.unit_type) {
        pairs.emplace_back("unit_type", *args.unit_type);
    }
    if (auto importance = importance_min_value(args.importance_min)) {
        pairs.emplace_back("importance_min", std::move(*importance));
    }
    append_trimmed(pairs, "time_range", args.time_range);
    append_trimmed(pairs, "event_date_from", args.event_from);
    append_trimmed(pairs, "event_date_to", args.event_to);
    append_trimmed(pairs, "recorded_date_from", args.recorded_from);
    append_trimmed(pairs, "recorded_date_to", args.recorded_to);
    if (args.include_history) {
        pairs.emplace_back("include_history", "true");
    }
    if (args.explain) {
        pairs.emplace_back("explain", "true");
    }
    return pairs;
}

}  // namespace tolv
