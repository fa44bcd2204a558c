// The reply of the review tool that a guarded feed review reads field by field.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/json/json_box.h"
#include "core/output/json_output.h"

namespace tolv {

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
