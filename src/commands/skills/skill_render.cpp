/*
 * Turns server documents about skills into short text: a trust label, evaluation summary lines and
 * the outcome of an import. Members are looked up through the JSON helpers and tested for their
 * type before use, so odd documents lead to fallback words instead of errors. The label and the
 * lines go back to the caller, while the import outcome is written straight to the given output.
 */
#include "commands/skills/skill_render.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/json/json_read.h"
#include "core/output/text_out.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

const char* const kRenderEmDash = "\u2014";

// The member's text when the key is there and holds a string; the empty text when it holds anything
// else; none when the key is absent.
std::optional<std::string> present_text(const Json& object, std::string_view key) {
    const Json* value = json_member(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return value->is_string() ? value->get<std::string>() : std::string();
}

}  // namespace

std::string skill_trust_label(const Json& skill) {
    const Json* verification = json_member(skill, "verification");
    if (verification == nullptr || !verification->is_object()) {
        return kRenderEmDash;
    }
    const Json* state = json_member(*verification, "state");
    // The status member is consulted only when there is no state; a state that is empty or not a
    // string goes on to the proven count below.
    if (state == nullptr) {
        state = json_member(*verification, "status");
    }
    if (state != nullptr && state->is_string() && !state->get_ref<const std::string&>().empty()) {
        const std::string& text = state->get_ref<const std::string&>();
        // The first character may take several bytes, so its decoded length splits the text:
        // "active" becomes "A" plus "ctive", and a leading "é" hands both of its bytes to the
        // upper-casing.
        const std::size_t first = decode_utf8_at(text, 0).length;
        return to_upper_full(std::string_view(text).substr(0, first)) + text.substr(first);
    }
    const auto proven = json_member_i64(*verification, "proven");
    // A count of 2 or more reads "Proven" and exactly 1 reads "Checked"; zero, a negative number
    // or no number at all ends at the dash.
    if (proven && *proven > 1) {
        return "Proven";
    }
    if (proven && *proven == 1) {
        return "Checked";
    }
    return kRenderEmDash;
}

std::vector<std::string> eval_summary_lines(const Json& report) {
    std::vector<std::string> lines;
    if (const auto proof = json_member_text(report, "proof_state")) {
        lines.push_back("proof: " + std::string(*proof));
    }
    if (const auto run = json_member_text(report, "run_id")) {
        lines.push_back("run: " + std::string(*run));
    }
    std::vector<std::string> measurements;
    for (const Json& item : json_optional_array(report, "cases")) {
        if (const auto measurement = json_member_text(item, "measurement")) {
            measurements.emplace_back(*measurement);
        }
    }
    // std::unique drops only neighbouring duplicates, so the sort has to come first: b, a, b
    // becomes a, b, b and then a, b.
    std::sort(measurements.begin(), measurements.end());
    measurements.erase(std::unique(measurements.begin(), measurements.end()), measurements.end());
    if (!measurements.empty()) {
        std::string line = "measurements: ";
        for (std::size_t i = 0; i < measurements.size(); ++i) {
            line += (i == 0 ? "" : ", ") + measurements[i];
        }
        lines.push_back(std::move(line));
    }
    if (const auto message = json_member_text(report, "message")) {
        lines.emplace_back(*message);
    }
    return lines;
}

void print_skill_import_result(TextOut& out, const Json& reply) {
    const Json* nested = json_member(reply, "skill");
    // The record is either nested under "skill" or the reply itself; the reference points into the
    // reply, so nothing is copied.
    const Json& skill = nested != nullptr && nested->is_object() ? *nested : reply;
    // The nested record's own id wins even when it is not text; only a record without one falls back.
    const std::string id = present_text(skill, "id").value_or(std::string(json_member_text(reply, "id").value_or("")));
    // The title counts only when the record has no name member; a name that is there but is not a
    // string gives the word "skill", not the title.
    const Json* name = json_member(skill, json_member(skill, "name") != nullptr ? "name" : "title");
    const std::string title = name != nullptr && name->is_string() ? name->get<std::string>() : "skill";
    if (json_member_true(reply, "duplicate") || json_member_true(reply, "matched")) {
        out << "Looks like an existing skill: " << title << " (" << id << "). Re-run with --force to import anyway.\n";
        return;
    }
    out << "Imported skill: " << title << " (" << id << ")\n";
    out << "Review it: tolv skills show " << id << "   Then publish: tolv skills activate " << id << '\n';
    out << "View all drafts: tolv skills list --stage draft\n";
}

}  // namespace tolv
