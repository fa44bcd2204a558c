// The two records of a guarded feed review: the body of its first phase, which this client writes,
// and the review tool's reply, which it reads field by field.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json_box.h"
#include "core/output/json_output.h"

namespace tolv::cli {
enum class FeedResolveAction;
}

namespace tolv {

enum class ReviewPhase { Preview, Apply };

// The action's name in requests and replies ("keep_newer_as_latest", ..., "dismiss").
std::string_view review_action_wire_name(cli::FeedResolveAction action);
// Keep newer, keep older and keep both linked change how two Memories relate, so they are previewed
// before they are applied; notes and dismissals apply at once.
bool is_graph_decision(cli::FeedResolveAction action);

// "preview" or "apply".
std::string_view review_phase_name(ReviewPhase phase);

struct InitialReviewRequest {
    ReviewPhase phase = ReviewPhase::Preview;
    std::string action;
    std::optional<std::vector<std::string>> memory_ids;
    std::optional<std::string> resolution_note;
    std::optional<std::string> plan_id;
};

// A review action that passed the client's own checks. The request is written from the values as
// typed; this record only proves they are acceptable.
struct TimelineReviewRequest {
    std::string event_id;  // trimmed, never empty
    std::string action;    // trimmed; one of the six wire names
    std::optional<std::vector<std::string>> memory_ids;
    std::optional<std::string> resolution_note;  // at most 1000 characters
    std::optional<std::string> plan_id;
    bool preview_phase = false;
};

// Checks, in order: event ID and action not blank ("event_id and action are required"), a note of at
// most 1000 characters ("resolution_note must be at most 1000 characters"), a known action
// ("Unsupported Timeline review action"). A failure throws Error with that message alone.
TimelineReviewRequest build_timeline_review_request(std::string_view event_id, const InitialReviewRequest& values);

// Each sets `key` of `object` (appended, or replaced in its old position when present); an absent
// value is written as null.
void insert_json_field_review_phase(Json& object, std::string_view key, ReviewPhase phase);
void insert_json_field_string(Json& object, std::string_view key, std::string_view value);
void insert_json_field_opt_string_list(Json& object, std::string_view key,
                                       const std::optional<std::vector<std::string>>& value);
void insert_json_field_opt_string(Json& object, std::string_view key, const std::optional<std::string>& value);

// {"phase", "action", "memory_ids", "resolution_note", "plan_id"}: all five members, always.
Json initial_review_request_json(const InitialReviewRequest& request);

// The reply of the review tool.
struct TimelineReviewToolResult {
    std::uint32_t protocol_version = 0;
    bool success = false;
    std::string event_id;
    std::optional<std::string> action;
    JsonBox result;  // any JSON value, objects in the order sent
    std::string message;
};

// The fields in their order, which is also the order of the array form.
enum class TimelineReviewField { ProtocolVersion, Success, EventId, Action, Result, Message };

// The field a key names, or nothing for a key to skip. Keys match exactly (case matters).
std::optional<TimelineReviewField> next_timeline_review_result_field(std::string_view key);

// From the array form: exactly six elements in field order (null in the fourth is no action).
TimelineReviewToolResult timeline_review_tool_result_from_seq(std::span<const Json> elements);
// From an object or an array; anything else fails as an invalid type.
TimelineReviewToolResult timeline_review_tool_result_from_value(const Json& value);
// From JSON text; also refuses a repeated key of the object.
TimelineReviewToolResult timeline_review_tool_result_from_text(std::string_view text);

}  // namespace tolv
