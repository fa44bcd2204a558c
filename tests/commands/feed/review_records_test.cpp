/*
 * Checks the records of a timeline review without a server: how a request is validated and
 * written, and how a tool result is read. A request can be written as it stands or passed through
 * a gate that trims and checks it into a separate record. Results arrive as an object with named
 * fields or as a list in fixed order, and both forms fill the same record. Failures are thrown as
 * Error, and two helpers turn them into text so that tables can compare exact messages.
 */
#include "commands/feed/review_records.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/error.h"

namespace tolv {
namespace {

// Gives the full error chain, or a fixed marker when nothing is thrown, so a missing failure shows
// up as a plain mismatch. Exceptions of another type pass through and fail the test.
std::string error_of(const std::string& text) {
    try {
        timeline_review_tool_result_from_text(text);
    } catch (const Error& error) {
        return error.chain();
    }
    return "(no error)";
}

// The phase is left unset in the first request, so this also fixes preview as the default. Missing
// values are written as null and keep their place.
TEST(InitialReviewRequest, WritesAllFiveMembersInOrder) {
    InitialReviewRequest preview;
    preview.action = "dismiss";
    EXPECT_EQ(initial_review_request_json(preview).dump(),
              R"({"phase":"preview","action":"dismiss","memory_ids":null,"resolution_note":null,"plan_id":null})");

    // The values are given by position: phase, action, Memory ids, note, plan id. The action keeps
    // its hyphens, so this writer does not convert names.
    InitialReviewRequest apply{ReviewPhase::Apply, "keep-both-linked", std::vector<std::string>{"m1", "m2"}, "note",
                               "plan_9"};
    EXPECT_EQ(
        initial_review_request_json(apply).dump(),
        R"({"phase":"apply","action":"keep-both-linked","memory_ids":["m1","m2"],"resolution_note":"note","plan_id":"plan_9"})");
}

// The counterpart of error_of for building a request: only the message matters and the record is
// dropped.
std::string gate_error(std::string_view event_id, InitialReviewRequest values) {
    try {
        build_timeline_review_request(event_id, values);
    } catch (const Error& error) {
        return error.chain();
    }
    return "(no error)";
}

TEST(TimelineReviewRequest, TheGateChecksInOrder) {
    const auto with = [](std::string action, std::optional<std::string> note) {
        InitialReviewRequest values;
        values.action = std::move(action);
        values.resolution_note = std::move(note);
        return values;
    };
    // One thousand characters that take 2000 bytes in UTF-8. They are accepted, and one more
    // letter is refused, so the limit counts characters and not bytes.
    std::string thousand_wide;
    for (int index = 0; index < 1000; ++index) {
        thousand_wide += "\u00e9";  // two bytes each
    }
    struct Case {
        std::string event_id;
        InitialReviewRequest values;
        std::string error;
    };
    // The first row has a blank id and a note that is too long, and the blank id is reported. The
    // em space in the second row counts as blank, so trimming is not limited to ASCII. Action
    // names are case-sensitive and must use underscores: "Dismiss" and "keep-both-linked" are both
    // refused.
    const std::vector<Case> cases = {
        {"   ", with("dismiss", std::string(1001, 'x')), "event_id and action are required"},
        {"e1", with("\u2003", std::nullopt), "event_id and action are required"},
        {"e1", with("dismiss", std::string(1001, 'x')), "resolution_note must be at most 1000 characters"},
        {"e1", with("Dismiss", std::string(1000, 'x')), "Unsupported Timeline review action"},
        {"e1", with("keep-both-linked", std::nullopt), "Unsupported Timeline review action"},
        {"e1", with("dismiss", thousand_wide), "(no error)"},
        {"e1", with("dismiss", thousand_wide + "x"), "resolution_note must be at most 1000 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values.action);
        EXPECT_EQ(gate_error(c.event_id, c.values), c.error);
    }

    // Only the event id and the action are trimmed. The note and the plan id keep their spaces,
    // since they are passed on as the user's own values.
    InitialReviewRequest values = with(" keep_both_linked\t", " n ");
    values.plan_id = " p ";
    values.memory_ids = std::vector<std::string>{"m1"};
    const TimelineReviewRequest record = build_timeline_review_request(" e1 ", values);
    EXPECT_EQ(record.event_id, "e1");
    EXPECT_EQ(record.action, "keep_both_linked");
    EXPECT_EQ(record.resolution_note, " n ");
    EXPECT_EQ(record.plan_id, " p ");
    EXPECT_EQ(record.memory_ids, values.memory_ids);
    EXPECT_TRUE(record.preview_phase);
    values.phase = ReviewPhase::Apply;
    EXPECT_FALSE(build_timeline_review_request("e1", values).preview_phase);
}

// The second write to "a" changes its value but not its place before "b". An empty list is written
// as [] and stays distinct from a missing value, which becomes null.
TEST(InsertJsonField, ReplacesAnExistingKeyInPlace) {
    Json object = Json::object();
    insert_json_field_string(object, "a", "1");
    insert_json_field_opt_string(object, "b", std::nullopt);
    insert_json_field_string(object, "a", "2");
    insert_json_field_opt_string_list(object, "c", std::vector<std::string>{});
    EXPECT_EQ(object.dump(), R"({"a":"2","b":null,"c":[]})");
}

TEST(TimelineReviewToolResult, ReadsTheObjectForm) {
    const std::string text = R"({"protocol_version": 2, "success": true, "event_id": "ev_1",
        "result": {"z": 1, "a": [true]}, "message": "done", "unknown": {"nested": 1}})";
    // The text reader and the value reader have to agree. Unknown keys are skipped, a missing
    // action is allowed, and the result keeps its member order, with z before a.
    for (const auto& record :
         {timeline_review_tool_result_from_text(text), timeline_review_tool_result_from_value(Json::parse(text))}) {
        EXPECT_EQ(record.protocol_version, 2u);
        EXPECT_TRUE(record.success);
        EXPECT_EQ(record.event_id, "ev_1");
        EXPECT_EQ(record.action, std::nullopt);
        EXPECT_EQ(record.result.get().dump(), R"({"z":1,"a":[true]})");
        EXPECT_EQ(record.message, "done");
    }
    // 4294967295 is the largest value that 32 unsigned bits can hold. A null result is accepted
    // because the key is present; leaving the key out is an error.
    const auto with_action = timeline_review_tool_result_from_text(
        R"({"protocol_version": 4294967295, "success": false, "event_id": "e", "action": "dismiss", "result": null,
            "message": ""})");
    EXPECT_EQ(with_action.protocol_version, 4294967295u);
    EXPECT_EQ(with_action.action, std::optional<std::string>("dismiss"));
    EXPECT_TRUE(with_action.result.get().is_null());
}

// Positions replace names here: version, success, event id, action, result, message. An absent
// action still needs a null in its slot.
TEST(TimelineReviewToolResult, ReadsTheArrayForm) {
    const auto record = timeline_review_tool_result_from_text(R"([1, true, "e", null, [1, 2], "m"])");
    EXPECT_EQ(record.protocol_version, 1u);
    EXPECT_EQ(record.action, std::nullopt);
    EXPECT_EQ(record.result.get().dump(), "[1,2]");
    EXPECT_EQ(timeline_review_tool_result_from_text(R"([1, true, "e", "keep", {}, "m"])").action,
              std::optional<std::string>("keep"));
}

TEST(TimelineReviewToolResult, ReportsTheReadersMessages) {
    struct Case {
        std::string json;
        std::string message;
    };
    // 4294967296 is one past the 32-bit range, and 1.0 is refused although it is whole. A repeated
    // key fails even when both values are null, and before missing fields are reported. In the
    // list form elements are read before surplus ones are counted, so the row with seven elements
    // and a 5 as message reports the wrong type, not the length.
    const Case cases[] = {
        {R"({"protocol_version": 4294967296, "success": true, "event_id": "e", "result": 1, "message": "m"})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"protocol_version": -1, "success": true, "event_id": "e", "result": 1, "message": "m"})",
         "invalid value: integer `-1`, expected u32"},
        {R"({"protocol_version": 1.0, "success": true, "event_id": "e", "result": 1, "message": "m"})",
         "invalid type: floating point `1.0`, expected u32"},
        {R"({"protocol_version": 1, "success": "yes", "event_id": "e", "result": 1, "message": "m"})",
         "invalid type: string \"yes\", expected a boolean"},
        {R"({"protocol_version": 1, "success": true, "event_id": ["e"], "result": 1, "message": "m"})",
         "invalid type: sequence, expected a string"},
        {R"({"protocol_version": 1, "success": true, "event_id": "e", "action": {}, "result": 1, "message": "m"})",
         "invalid type: map, expected a string"},
        {R"({"protocol_version": 1, "success": true, "event_id": "e", "message": "m"})", "missing field `result`"},
        {R"({"success": true, "event_id": "e", "result": 1})", "missing field `protocol_version`"},
        {R"({"protocol_version": 1, "event_id": "e", "result": 1, "message": "m"})", "missing field `success`"},
        {R"({"protocol_version": 1, "success": true, "result": 1, "message": "m"})", "missing field `event_id`"},
        {R"({"protocol_version": 1, "success": true, "event_id": "e", "result": 1})", "missing field `message`"},
        {R"({"Protocol_Version": 1, "success": true, "event_id": "e", "result": 1, "message": "m"})",
         "missing field `protocol_version`"},
        {R"({"protocol_version": 1, "success": true, "event_id": "e", "result": 1, "result": 2, "message": "m"})",
         "duplicate field `result`"},
        {R"({"protocol_version": 1, "action": null, "action": null, "success": true})", "duplicate field `action`"},
        {R"([1, true, "e", null, {}])", "invalid length 5, expected struct TimelineReviewToolResult with 6 elements"},
        {R"([])", "invalid length 0, expected struct TimelineReviewToolResult with 6 elements"},
        {R"([1, true, "e", null, {}, "m", 7])", "invalid length 7, expected fewer elements in array"},
        {R"([1, true, "e", null, {}, 5, 7])", "invalid type: integer `5`, expected a string"},
        {R"(true)", "invalid type: boolean `true`, expected struct TimelineReviewToolResult"},
        {R"(2.5)", "invalid type: floating point `2.5`, expected struct TimelineReviewToolResult"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(c.json), c.message) << c.json;
    }
}

// A key that differs only in case maps to no field and so is treated as unknown, which is why
// "Protocol_Version" above ends in a missing field.
TEST(TimelineReviewToolResult, NamesFieldsByExactKey) {
    EXPECT_EQ(next_timeline_review_result_field("protocol_version"), TimelineReviewField::ProtocolVersion);
    EXPECT_EQ(next_timeline_review_result_field("message"), TimelineReviewField::Message);
    EXPECT_EQ(next_timeline_review_result_field("Message"), std::nullopt);
    EXPECT_EQ(next_timeline_review_result_field(""), std::nullopt);
}

// Text that is cut off must surface as Error, the type that the helpers above catch, and not as
// the JSON library's own exception. The wording is left open.
TEST(RecordDocument, MalformedTextFails) {
    EXPECT_THROW(timeline_review_tool_result_from_text("{\"protocol_version\": "), Error);
}

}  // namespace
}  // namespace tolv
