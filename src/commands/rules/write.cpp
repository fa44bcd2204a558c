// The `rules` verbs that change what the server keeps: upsert, delete, and the request for new draft
// suggestions.
#include <nlohmann/json.hpp>

#include "commands/rules/rule_lookup.h"
#include "commands/rules/rules.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/file_system.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/json/text_lists.h"
#include "core/output/quoted_literal.h"
#include "core/output/unicode_text.h"
#include "core/space/resolve_space.h"
#include "command_kit/written_reply.h"

namespace tolv {
namespace {

// trim_white_space gives a view into its input; the copy lets the result outlive that text.
std::string trimmed(std::string_view text) {
    return std::string(trim_white_space(text));
}

// The rule body without its Space: keys in the order the server shows them back.
Json rule_body(const cli::RulesUpsertArgs& args, const std::string& id, const std::string& body) {
    Json rule = Json::object();
    rule["id"] = id;
    // With id "tone" and a title of blanks, the title sent is "tone".
    rule["title"] = args.title && !is_blank(*args.title) ? trimmed(*args.title) : id;
    rule["body"] = trimmed(body);
    rule["scope"] = args.scope;
    rule["status"] = args.status;
    rule["priority"] = args.priority;
    rule["source"] = "manual";
    // A blank profile id is left out of the object, not sent as an empty text.
    if (args.agent_profile_id && !is_blank(*args.agent_profile_id)) {
        rule["agentProfileId"] = trimmed(*args.agent_profile_id);
    }
    return rule;
}

}  // namespace

void rules_upsert(const cli::RulesUpsertArgs& args, Context& context) {
    // Trimmed once at the start, so the blank check, the lookup, the request path and the rule
    // itself all use the same id.
    const std::string id = trimmed(args.id);
    context.refuse_blank_id(id, "No rule ID provided");
    std::string body;
    // The file wins over the inline text when both are given; with neither, the body stays empty.
    if (args.body_file) {
        body = read_utf8_file(context.fs(), *args.body_file);
    } else if (args.body) {
        body = *args.body;
    }
    Json rule = rule_body(args, id, body);
    const ApiClient& client = context.client();
    // When no Space is resolved, the spaceId key is absent from the rule.
    if (const auto space_id = resolve_space(args.space, args.space_id, client)) {
        rule["spaceId"] = *space_id;
    }
    const std::vector<std::string> tags = collect_tags(args.tags, args.tags_csv);
    // The tags key is sent only when at least one tag remains after merging.
    if (!tags.empty()) {
        rule["tags"] = tags;
    }
    // The lookup chooses the request: a known id is replaced with PUT under its own path, while a
    // new one is posted to the collection and carries its id only in the object.
    if (fetch_rules(client, id)) {
        print_written(context, "Updated",
                      client.put_json("/settings/rules/" + encode_path_segment(id), rule, timeouts::kStandardSeconds),
                      id);
    } else {
        print_written(context, "Created", client.post_json("/settings/rules", rule, timeouts::kStandardSeconds), id);
    }
}

void rules_delete(const cli::RulesDeleteArgs& args, Context& context) {
    // Comes before the id check and before the client is used.
    if (!args.yes) {
        context.refuse("confirmation_required", "Confirmation Required", "Pass --yes to delete a rule.");
    }
    context.refuse_blank_id(args.id, "No rule ID provided");
    // The id is used as typed here, whereas upsert trims it first.
    const Json reply =
        context.client().delete_json("/settings/rules/" + encode_path_segment(args.id), {}, timeouts::kStandardSeconds);
    context.emit([&] { return reply; }, [&](TextOut& out) { out << "Deleted: " << args.id << '\n'; });
}

void rules_review(const cli::RulesReview&, Context& context) {
    // The verb has no arguments, so an empty object is posted. The call only queues the work; its
    // reply holds no finished drafts to print.
    const Json reply =
        context.client().post_json("/agent/trigger/rule-review", Json::object(), timeouts::kStandardSeconds,
                                   ReplyRead::Any);
    context.emit([&] { return reply; },
                 [](TextOut& out) {
                     out << "Review queued: Draft suggestions will appear in AI Context when Orvane finds enough "
                            "evidence.\n";
                 });
}

}  // namespace tolv
