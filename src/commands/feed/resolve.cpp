// `feed resolve`: settles one Memory review. Notes and dismissals apply in one call. Graph decisions take
// two runs: the first asks for a preview and accepts it only with full evidence about both Memories and
// their relationship, then prints the command that confirms exactly that plan; the second sends the
// plan ID and must get the recorded decision back, never a fresh preview. Nothing is kept between runs.
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "commands/feed/feed.h"
#include "commands/feed/review_items.h"
#include "commands/feed/review_records.h"
#include "core/api/api_client.h"
#include "core/api/api_error.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/output/quoted_literal.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

bool is_true(const Json* value) {
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

bool is_string(const Json* value) {
    return value != nullptr && value->is_string();
}

bool is_string_equal(const Json* value, std::string_view text) {
    return is_string(value) && value->get_ref<const std::string&>() == text;
}

std::string pretty(const Json& value) {
    std::ostringstream stream;
    write_pretty_json(stream, value);
    return stream.str();
}

// The phase the options ask for; refuses the options that do not fit the action.
ReviewPhase review_phase(const cli::FeedResolveArgs& args) {
    if (!is_graph_decision(args.action)) {
        if (args.preview || args.plan_id) {
            throw Error("Notes and dismissals apply directly; --preview and --plan-id are only for graph decisions");
        }
        return ReviewPhase::Apply;
    }
    if (args.preview || !args.plan_id) {
        return ReviewPhase::Preview;
    }
    if (is_blank(*args.plan_id)) {
        throw Error("--plan-id must not be empty");
    }
    return ReviewPhase::Apply;
}

bool has_full_memory_evidence(const Json& memory) {
    const Json* id = json_member(memory, "id");
    if (!is_string(id) || id->get_ref<const std::string&>().empty()) {
        return false;
    }
    for (const char* key : {"title", "content", "space_id", "lifecycle_state"}) {
        if (!is_string(json_member(memory, key))) {
            return false;
        }
    }
    const Json* is_latest = json_member(memory, "is_latest");
    const Json* evidence = json_member(memory, "evidence_fields");
    const Json* labels = json_member(memory, "labels");
    if (is_latest == nullptr || !is_latest->is_boolean() || evidence == nullptr || !evidence->is_object() ||
        labels == nullptr || !labels->is_array()) {
        return false;
    }
    for (const Json& label : *labels) {
        if (!is_string(json_member(label, "id")) || !is_string(json_member(label, "name"))) {
            return false;
        }
    }
    return true;
}

// The checks of a preview: its plan, both Memories in full, endpoints among them, the relationship.
void validate_preview(const Json& preview, const TimelineReviewToolResult& record, std::string_view wire_name) {
    const Json* plan_id = json_member(preview, "plan_id");
    const Json* can_apply = json_member(preview, "can_apply");
    if (!is_string(plan_id) || is_blank(plan_id->get_ref<const std::string&>()) ||
        !is_string_equal(json_member(preview, "action"), wire_name) || record.action != wire_name ||
        can_apply == nullptr || !can_apply->is_boolean()) {
        throw Error("Invalid review preview plan");
    }
    const auto memories = json_optional_array(preview, "memories");
    if (memories.size() != 2 || !has_full_memory_evidence(memories[0]) || !has_full_memory_evidence(memories[1]) ||
        memories[0].at("id") == memories[1].at("id")) {
        throw Error("Review preview is missing full Memory evidence");
    }
    const Json* from = json_member(preview, "from_memory_id");
    const Json* to = json_member(preview, "to_memory_id");
    const auto names_a_memory = [&](const Json* endpoint) {
        return endpoint != nullptr && (*endpoint == memories[0].at("id") || *endpoint == memories[1].at("id"));
    };
    if (!names_a_memory(from) || !names_a_memory(to)) {
        throw Error("Review preview has an invalid relationship endpoint");
    }
    const Json* edges = json_member(preview, "current_edges");
    if (*from == *to || !is_string(json_member(preview, "relation")) || edges == nullptr || !edges->is_array()) {
        throw Error("Review preview is missing relationship evidence");
    }
}

// The reply must be the review tool's answer about this event in this phase; anything else fails
// with the message of the first check it breaks.
void validate_review_response(const Json& reply, const cli::FeedResolveArgs& args, bool apply_phase) {
    const TimelineReviewToolResult record = with_context([] { return std::string("Invalid guarded review response"); },
                                                         [&] { return timeline_review_tool_result_from_value(reply); });
    const Json& result = record.result.get();
    if (record.protocol_version != 1 || !record.success || record.event_id != args.event_id || !result.is_object() ||
        !is_true(json_member(result, "success")) || !is_string_equal(json_member(result, "event_id"), args.event_id)) {
        throw Error("Invalid guarded review response identity or protocol");
    }
    const Json* action_error = json_member_at(result, {"action_result", "error"});
    if (action_error != nullptr && !action_error->is_null()) {
        throw Error("Review action failed: " + action_error->dump(-1, ' ', false, Json::error_handler_t::replace));
    }
    if (const Json* preview = json_member(result, "preview")) {
        if (apply_phase) {
            throw Error("Server returned a preview instead of the confirmed decision");
        }
        validate_preview(*preview, record, review_action_wire_name(args.action));
        return;
    }
    if (!apply_phase && !is_true(json_member(result, "already_resolved"))) {
        throw Error("Server settled a preview instead of returning evidence");
    }
    if (!is_string(json_member(result, "resolution"))) {
        throw Error("Review response is missing the recorded resolution");
    }
}

// The command that applies the previewed plan, every value quoted for a POSIX shell.
std::string confirm_command(const cli::FeedResolveArgs& args, const Json& preview) {
    const Json* plan_id = json_member(preview, "plan_id");
    if (!is_string(plan_id)) {
        throw Error("Missing plan_id");
    }
    std::string command = "tolv feed resolve " + quote_command_argument(args.event_id) + " --action " +
                          std::string(cli::name_of(args.action));
    for (const std::string& memory_id : args.memory_ids) {
        command += " --memory-id " + quote_command_argument(memory_id);
    }
    if (args.note) {
        command += " --note " + quote_command_argument(*args.note);
    }
    return command + " --plan-id " + quote_command_argument(plan_id->get_ref<const std::string&>());
}

std::string format_review_outcome(const Json& reply, const cli::FeedResolveArgs& args) {
    const Json* preview = json_member_at(reply, {"result", "preview"});
    if (preview == nullptr) {
        return "Recorded review decision\n" + pretty(reply);
    }
    std::string text = "Review preview (no changes applied)\n" + pretty(*preview) + "\n\n";
    if (is_true(json_member(*preview, "can_apply"))) {
        return text + "After reviewing this evidence, confirm against the same server and identity:\n  " +
               confirm_command(args, *preview);
    }
    return text + "This decision cannot be applied to the current evidence.";
}

// What an agent reads when the review failed: the HTTP status when the server refused the call.
Json failure_json(const cli::FeedResolveArgs& args, const std::exception& failure) {
    const auto* api_error = dynamic_cast<const ApiError*>(&failure);
    const auto* error = dynamic_cast<const Error*>(&failure);
    Json object = Json::object();
    object["success"] = false;
    object["event_id"] = args.event_id;
    object["error"] = "review_failed";
    object["status"] =
        api_error != nullptr && api_error->kind() == ApiError::Kind::Status ? Json(api_error->status()) : Json();
    object["detail"] = error != nullptr ? error->chain() : std::string(failure.what());
    return object;
}

Json send_review(const cli::FeedResolveArgs& args, Context& context) {
    const ReviewPhase phase = review_phase(args);
    InitialReviewRequest request;
    request.phase = phase;
    request.action = std::string(review_action_wire_name(args.action));
    if (!args.memory_ids.empty()) {
        request.memory_ids = args.memory_ids;
    }
    request.resolution_note = args.note;
    request.plan_id = args.plan_id;
    build_timeline_review_request(args.event_id, request);
    // The record may come as an object or as an array of its fields; the reader refuses anything else.
    const Json reply =
        context.client().post_json("/agent/feed/events/" + encode_path_segment(args.event_id) + "/review",
                                   initial_review_request_json(request), timeouts::kWorkSeconds, ReplyRead::Any);
    validate_review_response(reply, args, phase == ReviewPhase::Apply);
    return reply;
}

}  // namespace

void feed_resolve(const cli::FeedResolveArgs& args, Context& context) {
    Json reply;
    try {
        reply = send_review(args, context);
    } catch (const std::exception& failure) {
        if (context.json()) {
            context.print_json(failure_json(args, failure));
        }
        throw;
    }
    context.emit([&] { return reply; }, [&](TextOut& out) { out << format_review_outcome(reply, args) << '\n'; });
}

}  // namespace tolv
