/*
 * Builds request pieces that several commands share: paths naming one memory or relation, and
 * filter pairs for a query. The path builders check the ID before encoding it.
 */
#include "commands/memories/request_parts.h"

#include "core/context.h"
#include "core/output/style.h"
#include "core/output/quoted_literal.h"

namespace tolv {

std::string checked_memory_path(std::string_view id, std::string_view suffix, Context& context) {
    context.refuse_blank_id(id, "No memory ID provided");
    // The suffix is appended unencoded, so that its slash still separates path segments.
    return "/memories/" + encode_path_segment(id) + std::string(suffix);
}

std::string checked_relation_path(std::string_view relation_id, Context& context) {
    context.refuse_blank_id(relation_id, "No relation ID provided");
    return "/memories/relations/" + encode_path_segment(relation_id);
}

std::optional<std::string> importance_min_value(std::optional<double> importance_min) {
    // Written as a negated comparison so that NaN, which is not greater than 0, is dropped along
    // with 0 and negatives.
    if (!importance_min || !(*importance_min > 0)) {
        return std::nullopt;
    }
    return format_shortest_decimal(*importance_min);
}

void append_label_pairs(QueryPairs& pairs, const cli::MemoryLabelArgs& labels) {
    for (const auto label : cli::collect_label_args(labels)) {
        pairs.emplace_back("labels", std::string(label));
    }
}

}  // namespace tolv
