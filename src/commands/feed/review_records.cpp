/*
 * Handles both ends of a guarded feed review: it checks and writes the client's request, and turns
 * the tool's reply into a typed record. The check and the writer are separate paths over the same
 * InitialReviewRequest; one yields a trimmed record or throws, the other a JSON object with its
 * members in a fixed order. A reply enters as text or as a parsed value. Objects end up in
 * from_members, which walks key and value pairs, while arrays are read by position. Both ways use
 * the same field readers, so a field's type rules do not depend on the form of the reply.
 */
#include "commands/feed/review_records.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "commands/feed/args.h"
#include "core/error.h"
#include "core/json/record_reader.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// The two expectation texts go into the failure messages: this one for a reply of the wrong JSON
// type, the next for an array that is too short.
constexpr std::string_view kExpecting = "struct TimelineReviewToolResult";
constexpr std::string_view kExpectingSeq = "struct TimelineReviewToolResult with 6 elements";
constexpr std::size_t kFieldCount = 6;
constexpr std::size_t kMaxNoteChars = 1000;

// In the order of cli::FeedResolveAction.
constexpr std::array<std::string_view, 6> kWireNames = {
    "keep_newer_as_latest", "keep_older_as_latest", "keep_both_linked",
    "no_change_needed",     "dismiss",              "custom_note_only",
};

// Takes the members as a list of [key, value] pairs rather than as an object, because only a list
// can still show a repeated key. Each local stays empty until its key is seen, which serves both
// the repeat check and the missing-field checks after the loop.
TimelineReviewToolResult from_members(const Json& members) {
    std::optional<std::uint32_t> protocol_version;
    std::optional<bool> success;
    std::optional<std::string> event_id;
    // The outer optional records that the key was seen, the inner one whether it held text. With
    // "action": null the outer is set and the inner empty, so a second "action" is still refused.
    std::optional<std::optional<std::string>> action;
    std::optional<JsonBox> result;
    std::optional<std::string> message;
    for (const auto& pair : members) {
        const auto& key = pair[0].get_ref<const std::string&>();
        const auto& value = pair[1];
        const auto field = next_timeline_review_result_field(key);
        // Unknown keys are skipped before the repeat check, so additional members in a reply do no
        // harm, even when they occur twice.
        if (!field) {
            continue;
        }
        // Runs before the value is read, so a repeated key is reported as a duplicate even if its
        // second value also has the wrong type.
        auto refuse_repeat = [&key](bool seen) {
            if (seen) {
                fail_duplicate_field(key);
            }
        };
        switch (*field) {
            case TimelineReviewField::ProtocolVersion:
                refuse_repeat(protocol_version.has_value());
                protocol_version = read_u32_field(value);
                break;
            case TimelineReviewField::Success:
                refuse_repeat(success.has_value());
                success = read_bool_field(value);
                break;
            case TimelineReviewField::EventId:
                refuse_repeat(event_id.has_value());
                event_id = read_string_field(value);
                break;
            case TimelineReviewField::Action:
                refuse_repeat(action.has_value());
                action = read_optional_string_field(value);
                break;
            case TimelineReviewField::Result:
                refuse_repeat(result.has_value());
                // Takes any JSON value without a type check. A null here still fills the optional,
                // so "result": null counts as present and only an absent key fails below.
                result = JsonBox(value);
                break;
            case TimelineReviewField::Message:
                refuse_repeat(message.has_value());
                message = read_string_field(value);
                break;
        }
    }
    // The checks run in field order and the first gap is the one reported: an empty object fails
    // on "protocol_version". There is no check for action, the one field that may be left out. The
    // dereferences in the return statement depend on these checks not returning on failure.
    if (!protocol_version) {
        fail_missing_field("protocol_version");
    }
    if (!success) {
        fail_missing_field("success");
    }
    if (!event_id) {
        fail_missing_field("event_id");
    }
    if (!result) {
        fail_missing_field("result");
    }
    if (!message) {
        fail_missing_field("message");
    }
    // value_or flattens the nested optional: an absent action and a null action both become an
    // empty one in the record.
    return TimelineReviewToolResult{*protocol_version,    *success,
                                    std::move(*event_id), action.value_or(std::nullopt),
                                    std::move(*result),   std::move(*message)};
}

}  // namespace

std::string_view review_action_wire_name(cli::FeedResolveAction action) {
    // The enumerator's number is the index into the table, so the two must change together. With
    // at(), a value outside the table throws std::out_of_range instead of reading past its end.
    return kWireNames.at(static_cast<std::size_t>(action));
}

bool is_graph_decision(cli::FeedResolveAction action) {
    return action == cli::FeedResolveAction::KeepNewerAsLatest || action == cli::FeedResolveAction::KeepOlderAsLatest ||
           action == cli::FeedResolveAction::KeepBothLinked;
}

// Event ID and action are trimmed before they are tested and stored, so " dismiss " is accepted
// and kept as "dismiss". The memory IDs, note and plan ID are copied as given.
TimelineReviewRequest build_timeline_review_request(std::string_view event_id, const InitialReviewRequest& values) {
    const std::string_view trimmed_event = trim_white_space(event_id);
    const std::string_view trimmed_action = trim_white_space(values.action);
    if (trimmed_event.empty() || trimmed_action.empty()) {
        throw Error("event_id and action are required");
    }
    // The note is measured untrimmed, so surrounding blanks count: 1000 characters pass, 1001
    // fail. An absent note skips the check.
    if (values.resolution_note && char_count(*values.resolution_note) > kMaxNoteChars) {
        throw Error("resolution_note must be at most 1000 characters");
    }
    // The match is exact once trimmed; "Dismiss" with a capital is refused.
    if (std::find(kWireNames.begin(), kWireNames.end(), trimmed_action) == kWireNames.end()) {
        throw Error("Unsupported Timeline review action");
    }
    return TimelineReviewRequest{std::string(trimmed_event), std::string(trimmed_action), values.memory_ids,
                                 values.resolution_note,     values.plan_id,
                                 values.phase == ReviewPhase::Preview};
}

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
    // An absent list becomes null, while a present but empty list becomes [], so the two remain
    // distinct in the request.
    object[std::string(key)] = value ? Json(*value) : Json(nullptr);
}

void insert_json_field_opt_string(Json& object, std::string_view key, const std::optional<std::string>& value) {
    object[std::string(key)] = value ? Json(*value) : Json(nullptr);
}

// The order of the calls sets the order of the members, since each helper appends a key that the
// new object does not have yet.
Json initial_review_request_json(const InitialReviewRequest& request) {
    Json object = Json::object();
    insert_json_field_review_phase(object, "phase", request.phase);
    insert_json_field_string(object, "action", request.action);
    insert_json_field_opt_string_list(object, "memory_ids", request.memory_ids);
    insert_json_field_opt_string(object, "resolution_note", request.resolution_note);
    insert_json_field_opt_string(object, "plan_id", request.plan_id);
    return object;
}

std::optional<TimelineReviewField> next_timeline_review_result_field(std::string_view key) {
    if (key == "protocol_version") {
        return TimelineReviewField::ProtocolVersion;
    }
    if (key == "success") {
        return TimelineReviewField::Success;
    }
    if (key == "event_id") {
        return TimelineReviewField::EventId;
    }
    if (key == "action") {
        return TimelineReviewField::Action;
    }
    if (key == "result") {
        return TimelineReviewField::Result;
    }
    if (key == "message") {
        return TimelineReviewField::Message;
    }
    return std::nullopt;
}

TimelineReviewToolResult timeline_review_tool_result_from_seq(std::span<const Json> elements) {
    // Elements are asked for in ascending order, so the first index out of range equals the number
    // of elements present. An array of four fails at element(4) and reports a length of 4.
    auto element = [&elements](std::size_t index) -> const Json& {
        if (index >= elements.size()) {
            fail_invalid_length(index, kExpectingSeq);
        }
        return elements[index];
    };
    TimelineReviewToolResult record;
    record.protocol_version = read_u32_field(element(0));
    record.success = read_bool_field(element(1));
    record.event_id = read_string_field(element(2));
    record.action = read_optional_string_field(element(3));
    record.result = JsonBox(element(4));
    record.message = read_string_field(element(5));
    // Tested only after the six fields are read, so a wrong type among them is reported ahead of
    // surplus elements. Seven valid-looking elements fail here with length 7.
    if (elements.size() > kFieldCount) {
        fail_invalid_length(elements.size(), "fewer elements in array");
    }
    return record;
}

TimelineReviewToolResult timeline_review_tool_result_from_value(const Json& value) {
    if (value.is_array()) {
        return timeline_review_tool_result_from_seq(value.get_ref<const Json::array_t&>());
    }
    if (value.is_object()) {
        // The value is already parsed, so a key repeated in the original text is not noticed on
        // this path; the text entry point below uses the pairs kept by its own parse.
        return from_members(record_document_from_value(value).members.get());
    }
    fail_invalid_type(value, kExpecting);
}

TimelineReviewToolResult timeline_review_tool_result_from_text(std::string_view text) {
    const auto document = parse_record_document(text);
    // Objects must branch off here to use the pairs gathered while parsing. Arrays and all other
    // values have no keys to check and go through the shared value path, which also rejects wrong
    // types.
    if (document.value.get().is_object()) {
        return from_members(document.members.get());
    }
    return timeline_review_tool_result_from_value(document.value.get());
}

}  // namespace tolv
