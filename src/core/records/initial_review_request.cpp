/*
 * Turns a review request into a JSON object through small writers that each set one member. The
 * order of the calls is the order of the members in the body, because a new key is appended.
 * Optional values go through their own writers, so an absent one still leaves its key in place.
 */
#include "core/records/initial_review_request.h"

#include <nlohmann/json.hpp>

namespace tolv {

std::string_view review_phase_name(ReviewPhase phase) {
    return phase == ReviewPhase::Apply ? "apply" : "preview";
}

void insert_json_field_review_phase(Json& object, std::string_view key, ReviewPhase phase) {
    object[std::string(key)] = std::string(review_phase_name(phase));
}

void insert_json_field_string(Json& object, std::string_view key, std::string_view value) {
    object[std::string(key)] = std::string(value);
}

void insert_json_field_opt_string_list(Json& object, std::string_view key,
                                       const std::optional<std::vector<std::string>>& value) {
    // An empty list is present and is written as [], which stays distinct from the null of an
    // absent one.
    object[std::string(key)] = value ? Json(*value) : Json(nullptr);
}

void insert_json_field_opt_string(Json& object, std::string_view key, const std::optional<std::string>& value) {
    object[std::string(key)] = value ? Json(*value) : Json(nullptr);
}

Json initial_review_request_json(const InitialReviewRequest& request) {
    Json object = Json::object();
    insert_json_field_review_phase(object, "phase", request.phase);
    insert_json_field_string(object, "action", request.action);
    insert_json_field_opt_string_list(object, "memory_ids", request.memory_ids);
    insert_json_field_opt_string(object, "resolution_note", request.resolution_note);
    insert_json_field_opt_string(object, "plan_id", request.plan_id);
    return object;
}

}  // namespace tolv
