#include "commands/memories/add_request.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "commands/memories/source_range.h"
#include "commands/provenance/agent_provenance.h"
#include "core/error.h"

namespace tolv {
namespace {

void require_temporal_context(std::string_view value) {
    if (std::find(std::begin(kTemporalContexts), std::end(kTemporalContexts), value) != std::end(kTemporalContexts)) {
        return;
    }
    std::string joined;
    for (const auto context : kTemporalContexts) {
        joined += joined.empty() ? "" : ", ";
        joined += context;
    }
    throw Error("invalid --when: " + std::string(value) + ". Expected one of: " + joined);
}

}  // namespace

Json memory_create_request(const cli::MemAddArgs& args, const std::string& content,
                           const std::vector<std::string_view>& labels, const Env& env) {
    Json body = Json::object();
    body["content"] = content;
    body["importance"] = std::isfinite(args.importance) ? Json(args.importance) : Json(nullptr);
    body["source"] = args.source;
    const std::string_view source_app = args.source_app ? std::string_view(*args.source_app) : args.source;
    const Json provenance = agent_provenance_metadata(args.agent_id, source_app, args.host_agent_id, env);
    for (const auto& [key, value] : provenance.items()) {
        body[key] = value;
    }
    if (args.memory_id) {
        body["id"] = *args.memory_id;
    }
    if (args.title) {
        body["title"] = *args.title;
    }
    if (!labels.empty()) {
        body["labels"] = labels;
    }
    if (args.unit_type) {
        body["unit_type"] = *args.unit_type;
    }
    if (args.event_start) {
        body["event_start"] = *args.event_start;
    }
    if (args.event_end) {
        body["event_end"] = *args.event_end;
    }
    if (args.source_thread_id) {
        body["source_thread_id"] = *args.source_thread_id;
    }
    if (args.source_message_range) {
        body["source_message_indices"] = parse_source_range(*args.source_message_range);
    }
    if (args.source_message_id) {
        body["metadata"] = Json::object({{"source_message_id", *args.source_message_id}});
    }
    if (args.temporal_context) {
        require_temporal_context(*args.temporal_context);
        body["temporal_context"] = *args.temporal_context;
    }
    return body;
}

}  // namespace tolv
