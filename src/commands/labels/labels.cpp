// `labels delete` and `labels merge`: POST the preview (or, with --apply, the plan) of one label, then
// the impact block, or the server's reply unchanged with --json.
#include "commands/labels/labels.h"

#include <nlohmann/json.hpp>

#include "commands/labels/impact.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/output/quoted_literal.h"

namespace tolv {
namespace {

// "/labels/" followed by `label_id` written with `encode_path_segment` (not trimmed), then `suffix`. A
// blank id is refused before any request: "Invalid Input: No label ID provided".
std::string checked_label_path(std::string_view label_id, std::string_view suffix, Context& context) {
    context.refuse_blank_id(label_id, "No label ID provided");
    return "/labels/" + encode_path_segment(label_id) + std::string(suffix);
}

// The display name of a preview's "source" or "target" label: its "name" when that is a text, else
// `fallback_id` (the id given on the command line).
std::string label_name(const Json& reply, std::string_view side, std::string_view fallback_id) {
    const Json* label = json_member(reply, side);
    const auto name = label != nullptr ? json_member_text(*label, "name") : std::nullopt;
    return std::string(name.value_or(fallback_id));
}

void print_delete_preview(TextOut& out, const cli::LabelDeleteArgs& args, const Json& reply) {
    out << "Delete label \"" << label_name(reply, "source", args.id) << "\"?\n";
    print_label_impact(out, reply);
    out << '\n';
    out << "Run `tolv labels delete " << shell_word(args.id) << " --apply "
        << quote_command_argument(json_str_or_empty(reply, "plan_id")) << "` to apply.\n";
}

void print_merge_preview(TextOut& out, const cli::LabelMergeArgs& args, const Json& reply) {
    out << "Merge \"" << label_name(reply, "source", args.source_id) << "\" into \""
        << label_name(reply, "target", args.target_id) << "\"?\n";
    print_label_impact(out, reply);
    out << "  duplicate assignments consolidated: " << impact_count(reply, "duplicate_assignments") << '\n';
    out << '\n';
    out << "Run `tolv labels merge " << shell_word(args.source_id) << " --into " << shell_word(args.target_id)
        << " --apply " << quote_command_argument(json_str_or_empty(reply, "plan_id")) << "` to apply.\n";
}

}  // namespace

void labels_delete(const cli::LabelDeleteArgs& args, Context& context) {
    const std::string path = checked_label_path(args.id, args.apply ? "/delete/apply" : "/delete/preview", context);
    Json body = Json::object();
    if (args.apply) {
        body["plan_id"] = *args.apply;
    }
    // A preview only shows what it read.
    const Json reply =
        context.client().post_json(path, body, args.apply ? timeouts::kWorkSeconds : timeouts::kStandardSeconds,
                                   args.apply ? ReplyRead::Result : ReplyRead::Any);
    context.emit([&] { return reply; },
                 [&](TextOut& out) {
                     if (args.apply) {
                         out << "Deleted label: " << args.id << '\n';
                         print_label_impact(out, reply);
                     } else {
                         print_delete_preview(out, args, reply);
                     }
                 });
}

void labels_merge(const cli::LabelMergeArgs& args, Context& context) {
    const std::string path =
        checked_label_path(args.source_id, args.apply ? "/merge/apply" : "/merge/preview", context);
    Json body = Json::object();
    body["target_label_id"] = args.target_id;
    body["plan_id"] = args.apply ? Json(*args.apply) : Json(nullptr);
    const Json reply = context.client().post_json(path, body, timeouts::kWorkSeconds,
                                                  args.apply ? ReplyRead::Result : ReplyRead::Any);
    context.emit([&] { return reply; },
                 [&](TextOut& out) {
                     if (args.apply) {
                         out << "Merged label " << args.source_id << " into " << args.target_id << ".\n";
                         print_label_impact(out, reply);
                     } else {
                         print_merge_preview(out, args, reply);
                     }
                 });
}

}  // namespace tolv
