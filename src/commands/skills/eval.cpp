// `skills eval` and `skills eval-case list|add|delete`: a skill's benchmark and its authored cases.
// Every one of them needs the server's skill_evaluation feature, asked for before anything else.
#include <nlohmann/json.hpp>

#include "commands/skills/skill_render.h"
#include "commands/skills/skill_support.h"
#include "commands/skills/skills.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/json/json_document.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/json/text_lists.h"
#include "core/output/quoted_literal.h"

namespace tolv {
namespace {

// Shows, runs and edits the benchmark of a skill. Each handler first gets its client through
// evaluation_client, which checks the feature, then builds a path under the skill's /eval, makes
// one request and emits the reply as JSON or text. Showing and running share print_report, which
// puts the counts line first and the stale and last-run notes after it. The pairs of this type map
// a count's key in the report to the word printed for it.
struct CountLabel {
    const char* key;
    const char* label;
};

// The order here is the order on the printed line. Key and label may differ: a count under "green"
// prints as "passing".
constexpr CountLabel kCountLabels[] = {
    {"green", "passing"},   {"proven", "proven"},
    {"failed", "failed"},   {"pending", "pending"},
    {"negative", "negative"}, {"should_not_trigger", "should-not-trigger"},
    {"skipped", "skipped"}, {"neutral", "neutral"},
};

// Going through this helper puts the feature check ahead of a handler's own argument checks, so on
// a server without the feature that is the error reported first.
const ApiClient& evaluation_client(Context& context) {
    const ApiClient& client = context.client();
    client.require_feature("skill_evaluation");
    return client;
}

// Joins the counts with two blanks. A summary with total 3, green 2, failed 1 and pending 0 gives
// "3 cases  2 passing  1 failed".
std::string counts_line(const Json& report) {
    const Json* summary = json_member(report, "summary");
    // Accepts both shapes of report: counts nested under "summary", or, when that is absent or not
    // an object, counts at the top level.
    const Json& counts = summary != nullptr && summary->is_object() ? *summary : report;
    std::string line;
    const auto add = [&](const std::string& part) { line += (line.empty() ? "" : "  ") + part; };
    if (const auto total = json_member_i64(counts, "total")) {
        add(std::to_string(*total) + (*total == 1 ? " case" : " cases"));
    }
    for (const auto& row : kCountLabels) {
        // Zero counts are dropped, but a total of 0 is still printed as "0 cases". The fallback
        // sentence therefore appears only when there is no total and no non-zero count.
        const auto count = json_member_i64(counts, row.key);
        if (count && *count != 0) {
            add(std::to_string(*count) + " " + row.label);
        }
    }
    return line.empty() ? "No benchmark cases yet." : line;
}

// The skill id is needed only to spell out the re-run command in the stale note.
void print_report(TextOut& out, const Json& report, const std::string& skill_id) {
    out << counts_line(report) << '\n';
    for (const auto& line : eval_summary_lines(report)) {
        out << line << '\n';
    }
    if (json_member_true(report, "stale")) {
        out << "The last run is stale (procedure, benchmark, or evaluator changed). Re-run: tolv skills eval "
            << skill_id << " --run\n";
    }
    if (const auto last_run = json_member_text(report, "last_run_at")) {
        out << "last run: " << *last_run << '\n';
    }
}

}  // namespace

// Running is a POST with the job timeout, showing is a GET with the shorter-named work timeout;
// both replies are printed the same way. args.strict matters only together with args.run.
void skills_eval(const cli::SkillsEvalArgs& args, Context& context) {
    const ApiClient& client = evaluation_client(context);
    Json reply;
    if (args.run) {
        // The strict setting is always spelled out in the query, so a run never leans on a server
        // default.
        const std::string path = skill_path(context, args.skill_id, args.strict ? "/eval/run?strict=true"
                                                                                 : "/eval/run?strict=false");
        reply = client.post_json(path, Json::object(), timeouts::kJobSeconds, ReplyRead::Result);
    } else {
        reply = client.get_json(skill_path(context, args.skill_id, "/eval"), {}, timeouts::kWorkSeconds);
    }
    context.emit([&] { return reply; }, [&](TextOut& out) { print_report(out, reply, args.skill_id); });
}

void skills_eval_case_list(const cli::SkillsEvalCaseListArgs& args, Context& context) {
    const ApiClient& client = evaluation_client(context);
    const JsonDocument reply =
        client.get_document(skill_path(context, args.skill_id, "/eval/cases"), {}, timeouts::kStandardSeconds);
    // The text lambda reads the document by reference, so reply must outlive this call.
    context.emit_reply(reply.root(), [&](TextOut& out) {
        const auto cases = reply.root().elements("cases");
        if (cases.empty()) {
            out << "No authored benchmark cases.\n";
            return;
        }
        for_each_json_element(cases, [&](const Json& item) {
            // Cases print as tab-separated columns. A case without an id shows "-", and one
            // without an expectation counts as "output".
            out << json_member_text(item, "task_id").value_or("-") << '\t'
                << json_member_text(item, "expectation").value_or("output") << '\t' << json_str_or_empty(item, "task")
                << '\n';
        });
    });
}

void skills_eval_case_add(const cli::SkillsEvalCaseAddArgs& args, Context& context) {
    const ApiClient& client = evaluation_client(context);
    // Comparing the two booleans for equality rejects both bad combinations at once: neither given
    // (false == false) and both given (true == true). Past this point checks_json is present
    // exactly when the case is not negative.
    if (args.negative == args.checks_json.has_value()) {
        throw Error("choose --negative for a should-not-trigger case or provide --checks-json");
    }
    Json body = Json::object();
    body["task"] = join_with_blanks(args.task);
    body["status"] = "green";
    body["expectation"] = args.negative ? "should_not_trigger" : "output";
    if (args.checks_json) {
        // Parsed before the request is made, and only for an output case; a negative case is sent
        // with no "checks" key.
        body["checks"] = parse_checks_json(*args.checks_json);
    }
    const Json reply =
        client.post_json(skill_path(context, args.skill_id, "/eval/cases"), body, timeouts::kStandardSeconds,
                         ReplyRead::Result);
    context.emit([&] { return reply; },
                 [&](TextOut& out) {
                     out << "Added " << json_member_text(reply, "expectation").value_or("output")
                         << " case: " << json_str_or_empty(reply, "task_id") << '\n';
                 });
}

void skills_eval_case_delete(const cli::SkillsEvalCaseDeleteArgs& args, Context& context) {
    const ApiClient& client = evaluation_client(context);
    // Must come before the path is built: an empty id would leave a path ending in "/eval/cases/"
    // that names no single case.
    context.refuse_blank_id(args.task_id, "No benchmark case ID provided");
    const std::string path = skill_path(context, args.skill_id, "/eval/cases/" + encode_path_segment(args.task_id));
    require_confirmation(context, "Delete this benchmark case?", args.yes);
    const Json reply = client.delete_json(path, {}, timeouts::kStandardSeconds);
    context.emit([&] { return reply; },
                 [&](TextOut& out) { out << "Deleted benchmark case: " << args.task_id << '\n'; });
}

}  // namespace tolv
