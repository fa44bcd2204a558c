// `skills list`, `skills match` and `skills show`: one GET each, the reply printed unchanged with
// --json, else as a few lines per skill.
#include <initializer_list>
#include <nlohmann/json.hpp>

#include "commands/skills/skill_render.h"
#include "commands/skills/skill_support.h"
#include "commands/skills/skills.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_document.h"
#include "core/json/json_read.h"
#include "core/json/text_lists.h"
#include "core/json/json_string_lists.h"
#include "core/output/style.h"

namespace tolv {
namespace {

// The blanks on both sides belong to the separator, so the print code adds none around it.
const char* const kMiddleDot = " \u00b7 ";
const char* const kEmDash = "\u2014";

// The first of `keys` the object has decides, whatever it holds: its text, or empty when not a string.
std::string first_present_text(const Json& object, std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys) {
        if (const Json* value = json_member(object, key)) {
            // Returning here even for a non-string keeps later keys from standing in: {"name":
            // null, "title": "Trim"} gives empty text, not "Trim".
            return value->is_string() ? value->get<std::string>() : std::string();
        }
    }
    return {};
}

// The members `skills_show` picks from the reply for the text output. `print_skill` and the trust
// label see only this selection, so a member they are to read must be listed here, or it looks
// absent.
constexpr std::string_view kShownMembers[] = {"name",      "title",       "id",       "stage",   "kind",
                                              "version",   "verification", "use_count", "description", "triggers",
                                              "body",      "skill_md"};

void print_skill_rows(TextOut& out, const JsonView& reply) {
    const auto skills = reply.elements("skills");
    if (skills.empty()) {
        out << "No skills. Import: tolv skills import <github-url>\n";
        return;
    }
    // Each element becomes a `Json` of its own inside the loop, so one skill at a time is held in
    // that form.
    for (const JsonView element : skills) {
        const Json skill = element.to_json();
        out << first_present_text(skill, {"name", "title", "id"}) << "  " << json_str_or_empty(skill, "id") << '\n';
        // A missing stage shows as "?" and a missing count as 0, so the second line keeps its
        // three parts whatever the reply leaves out.
        out << "  " << json_member_text(skill, "stage").value_or("?") << kMiddleDot << "trust:"
            << skill_trust_label(skill) << kMiddleDot << "used:" << json_member_i64(skill, "use_count").value_or(0);
        // The headline extends the same line, which is why the line break is written only after
        // this check.
        if (const auto headline = json_member_text(skill, "headline")) {
            out << kMiddleDot << *headline;
        }
        out << '\n';
    }
}

void print_matches(TextOut& out, const JsonView& reply) {
    const auto matches = reply.elements("matches");
    if (matches.empty()) {
        out << "No active skill matches this task.\n";
        return;
    }
    for (const JsonView element : matches) {
        const Json match = element.to_json();
        // Kept optional so that a match without a score shows a dash instead of a 0 that would
        // read as a real score.
        const auto score = json_member_f64(match, "score");
        out << first_present_text(match, {"name", "title"}) << "  " << json_str_or_empty(match, "id")
            << "  score=" << (score ? format_decimals(*score, 2) : kEmDash) << '\n';
        if (const auto description = json_member_text(match, "description")) {
            out << "  " << *description << '\n';
        }
    }
    out << "Read one: tolv skills show <id>\n";
}

void print_skill(TextOut& out, const Json& skill, bool no_body) {
    // The order of this list is the order of the printed lines. Absent and null members give no
    // line, and a value that isn't a string, such as a numeric version, is still turned into text.
    for (const char* key : {"name", "title", "id", "stage", "kind", "version"}) {
        const Json* value = json_member(skill, key);
        if (value != nullptr && !value->is_null()) {
            out << key << ": " << json_value_to_text(*value) << '\n';
        }
    }
    out << "trust: " << skill_trust_label(skill) << '\n';
    if (const Json* uses = json_member(skill, "use_count"); uses != nullptr && !uses->is_null()) {
        out << "use_count: " << json_value_to_text(*uses) << '\n';
    }
    if (const auto description = json_member_text(skill, "description")) {
        out << "description: " << *description << '\n';
    }
    const auto triggers = json_optional_array(skill, "triggers");
    if (!triggers.empty()) {
        out << "triggers: ";
        for (std::size_t i = 0; i < triggers.size(); ++i) {
            out << (i == 0 ? "" : ", ") << json_value_to_text(triggers[i]);
        }
        out << '\n';
    }
    // `no_body` is checked here as well as sent in the query, so the text ends here even if the
    // reply carries a body.
    if (no_body) {
        return;
    }
    // `skill_md` is looked at only when `body` is absent: a `body` that is null or empty still
    // decides, and no text section is printed.
    const Json* body = json_member(skill, "body");
    if (body == nullptr) {
        body = json_member(skill, "skill_md");
    }
    // The check for empty text also protects `text.back()` below, which is undefined on an empty
    // string.
    if (body == nullptr || !body->is_string() || body->get_ref<const std::string&>().empty()) {
        return;
    }
    const std::string& text = body->get_ref<const std::string&>();
    out << "\n--- SKILL.md ---\n" << text;
    if (text.back() != '\n') {
        out << '\n';
    }
}

}  // namespace

void skills_list(const cli::SkillsListArgs& args, Context& context) {
    QueryPairs query{{"limit", std::to_string(args.limit)}};
    // "all" is not sent as a stage: leaving the parameter out is what asks for no stage filter,
    // while the limit is sent every time.
    if (args.stage != "all") {
        query.emplace_back("stage", args.stage);
    }
    const JsonDocument reply = context.client().get_document("/skills", query, timeouts::kStandardSeconds);
    context.emit_reply(reply.root(), [&](TextOut& out) { print_skill_rows(out, reply.root()); });
}

void skills_match(const cli::SkillsMatchArgs& args, Context& context) {
    const QueryPairs query{{"q", join_with_blanks(args.task)}, {"limit", std::to_string(args.limit)}};
    const JsonDocument reply = context.client().get_document("/skills/match", query, timeouts::kStandardSeconds);
    context.emit_reply(reply.root(), [&](TextOut& out) { print_matches(out, reply.root()); });
}

void skills_show(const cli::SkillsShowArgs& args, Context& context) {
    const std::string path = skill_path(context, args.skill_id);
    const QueryPairs query{{"include_body", args.no_body ? "false" : "true"}};
    const JsonDocument reply = context.client().get_document(path, query, timeouts::kStandardSeconds);
    // The whole reply is handed over for output, and the members are picked only inside the text
    // callback, so the selection doesn't narrow what --json prints.
    context.emit_reply(reply.root(),
                       [&](TextOut& out) { print_skill(out, reply.root().picked(kShownMembers), args.no_body); });
}

}  // namespace tolv
