// The body of the first phase of a guarded feed review, and the member writers it is built with.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

enum class ReviewPhase { Preview, Apply };

// "preview" or "apply".
std::string_view review_phase_name(ReviewPhase phase);

struct InitialReviewRequest {
    ReviewPhase phase = ReviewPhase::Preview;
    std::string action;
    std::optional<std::vector<std::string>> memory_ids;
    std::optional<std::string> resolution_note;
    std::optional<std::string> plan_id;
};

// Each sets `key` of `object` (appended, or replaced in its old position when present); an absent
// value is written as null.
void insert_json_field_review_phase(Json& object, std::string_view key, ReviewPhase phase);
void insert_json_field_string(Json& object, std::string_view key, std::string_view value);
void insert_json_field_opt_string_list(Json& object, std::string_view key,
                                       const std::optional<std::vector<std::string>>& value);
void insert_json_field_opt_string(Json& object, std::string_view key, const std::optional<std::string>& value);

// {"phase", "action", "memory_ids", "resolution_note", "plan_id"}: all five members, always.
Json initial_review_request_json(const InitialReviewRequest& request);

}  // namespace tolv
