// `spaces delete`: the local deletion check of --dry-run, the refusal without --force, and the DELETE.
// The check reads only the space's usage; the server still decides whether the deletion goes through.
#include <nlohmann/json.hpp>

#include "commands/spaces/space_refs.h"
#include "commands/spaces/spaces.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/output/unicode_text.h"
#include "core/space/space_names.h"

namespace tolv {
namespace {

// Returns a reference into `space`, or to a static empty object when there is no usage, so callers
// can read members without a null check. `space` has to outlive the result; a temporary passed
// here would leave it dangling.
const Json& usage_of(const Json& space) {
    static const Json none = Json::object();
    const Json* usage = json_member(space, "usage");
    return usage != nullptr ? *usage : none;
}

// Keeps three outcomes apart: true, false, and nothing for a missing or non-boolean member. The
// text "true" or the number 1 therefore does not count as a yes.
std::optional<bool> bool_member(const Json& value, std::string_view key) {
    const Json* member = json_member(value, key);
    if (member == nullptr || !member->is_boolean()) {
        return std::nullopt;
    }
    return member->get<bool>();
}

// A count that cannot be read as a 64-bit integer becomes 0, so a space without usage counts as
// holding no records.
std::int64_t count(const Json& usage, std::string_view key) {
    return json_member_i64(usage, key).value_or(0);
}

// Builds a short phrase from the summary. With current true, no date and an archiveCount of 3, the
// parts are "current" and "3 archived dates", giving "present (current, 3 archived dates)".
std::string working_memory_text(const Json& space) {
    if (!space_has_working_memory(space)) {
        return "absent";
    }
    const Json summary = space_working_memory_summary(space);
    std::vector<std::string> parts;
    if (bool_member(summary, "current").value_or(false)) {
        const auto date = json_member_text(summary, "currentDate");
        // A date made only of white space is treated as missing. The trimming is just for this
        // test; the date is printed as it came.
        parts.push_back(date && !trim_white_space(*date).empty() ? "current " + std::string(*date) : "current");
    }
    // A missing, zero or negative count adds no part, and exactly 1 takes the singular.
    if (const auto archived = json_member_i64(summary, "archiveCount"); archived && *archived > 0) {
        parts.push_back(std::to_string(*archived) + (*archived == 1 ? " archived date" : " archived dates"));
    }
    // Presence can be known without details, as in the summary built from the plain
    // hasWorkingMemory flag. Empty brackets are avoided here.
    if (parts.empty()) {
        return "present";
    }
    std::string text = "present (";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        text += (i == 0 ? "" : ", ") + parts[i];
    }
    return text + ")";
}

// Prefers the name, then the ID in the reply, then the ID the request was made with, so there is a
// label even for a reply with neither member.
std::string display_name(const std::string& id, const Json& space) {
    if (const auto name = json_member_text(space, "name")) {
        return std::string(*name);
    }
    return std::string(json_member_text(space, "id").value_or(id));
}

}  // namespace

Json space_working_memory_summary(const Json& space) {
    const Json& usage = usage_of(space);
    if (const Json* summary = json_member(usage, "workingMemory")) {
        return *summary;
    }
    Json summary = Json::object();
    summary["hasAny"] = bool_member(usage, "hasWorkingMemory").value_or(false);
    summary["current"] = false;
    summary["currentDate"] = nullptr;
    summary["archiveCount"] = 0;
    summary["archiveDates"] = Json::array();
    return summary;
}

// Either signal is enough: a summary without hasAny still counts as present when the flag beside
// it is true. Leaning towards presence means the preview asks for the purge flag when the two
// disagree.
bool space_has_working_memory(const Json& space) {
    if (bool_member(space_working_memory_summary(space), "hasAny").value_or(false)) {
        return true;
    }
    return bool_member(usage_of(space), "hasWorkingMemory").value_or(false);
}

// Works out the verdict without contacting the server. With no records but Working Memory present,
// leaving out the purge gives deletable false and requiresPurgeWorkingMemory true; asking for it
// gives deletable true and wouldPurgeWorkingMemory true.
Json space_delete_preview_json(const Json& space, bool purge_working_memory) {
    const Json& usage = usage_of(space);
    const std::int64_t memories = count(usage, "memories");
    const std::int64_t threads = count(usage, "threads");
    const std::int64_t sources = count(usage, "sources");
    // Summed wide enough that no pair of hostile counts can overflow, or wrap round to a "deletable" zero.
    const __int128 total = static_cast<__int128>(memories) + threads + sources;
    const bool has_working_memory = space_has_working_memory(space);
    Json plan = Json::object();
    plan["dryRun"] = true;
    // The sum has to be exactly zero, so a negative one does not pass as deletable either.
    plan["deletable"] = (purge_working_memory || !has_working_memory) && total == 0;
    plan["blockedByPrimaryRecords"] = total > 0;
    plan["requiresPurgeWorkingMemory"] = has_working_memory && !purge_working_memory;
    // This can be true while records still block the deletion, for example with 3 memories and the
    // purge flag given. Readers have to look at deletable first.
    plan["wouldPurgeWorkingMemory"] = purge_working_memory && has_working_memory;
    Json plan_usage = Json::object();
    plan_usage["memories"] = memories;
    plan_usage["threads"] = threads;
    plan_usage["sources"] = sources;
    plan_usage["hasWorkingMemory"] = has_working_memory;
    plan_usage["workingMemory"] = space_working_memory_summary(space);
    plan["usage"] = std::move(plan_usage);
    return plan;
}

void print_space_delete_plan(TextOut& out, const std::string& id, const Json& space, bool purge_working_memory) {
    // The text is driven by the same plan that the JSON output carries, so both forms reach the
    // same verdict.
    const Json plan = space_delete_preview_json(space, purge_working_memory);
    const std::string name = display_name(id, space);
    // The equals sign keeps the ID attached to its option even when it starts with a dash, and the
    // quoting makes the line fit for pasting into a shell.
    const std::string run = "Run: tolv spaces delete --space-id=" + quote_space_id_for_command(id) + " --force";
    const std::string purge_run = run + " --purge-working-memory";
    const bool deletable = plan["deletable"].get<bool>();
    // Has to be tested before the plain deletable case, which is true here as well and would leave
    // out both the purge notice and the purge flag.
    if (deletable && plan["wouldPurgeWorkingMemory"].get<bool>()) {
        out << "Space \"" << name << "\" can be deleted with Working Memory purge.\n"
            << "Would delete:\n"
            << "  working memory: " << working_memory_text(space) << "\n\n"
            << purge_run << '\n';
        return;
    }
    if (deletable) {
        out << "Space \"" << name << "\" can be deleted.\n" << run << '\n';
        return;
    }
    const Json& usage = plan["usage"];
    out << "Cannot delete space \"" << name << "\":\n"
        << "  " << usage["memories"].get<std::int64_t>() << " memories\n"
        << "  " << usage["threads"].get<std::int64_t>() << " threads\n"
        << "  " << usage["sources"].get<std::int64_t>() << " sources\n"
        << "  working memory: " << working_memory_text(space) << "\n\n";
    // Records are dealt with first because the purge flag cannot lift that block. A ready command
    // is printed only when Working Memory is the sole obstacle.
    if (plan["blockedByPrimaryRecords"].get<bool>()) {
        out << "Move memories, threads, and sources out before deleting this space.\n";
        if (usage["hasWorkingMemory"].get<bool>()) {
            out << "After that, add --purge-working-memory if this Working Memory is safe to remove.\n";
        }
    } else if (plan["requiresPurgeWorkingMemory"].get<bool>()) {
        out << purge_run << '\n';
    }
}

void spaces_delete(const cli::SpacesDeleteArgs& args, Context& context) {
    const ApiClient& client = context.client();
    // The ID and path are worked out before the mode is looked at, so a reference that cannot be
    // resolved fails a dry run in the same way as a real deletion.
    const std::string id = require_space_id(client, args.reference, args.space_id);
    const std::string path = "/spaces/" + space_path_segment(client, id);
    // Tested before the --force check, so a preview needs no consent and returns before the DELETE
    // even if --force is given.
    if (args.dry_run) {
        const Json space = client.get_json(path, {}, timeouts::kStandardSeconds);
        context.emit(
            [&] {
                Json shown = Json::object();
                shown["space"] = space;
                shown["plan"] = space_delete_preview_json(space, args.purge_working_memory);
                return shown;
            },
            [&](TextOut& out) { print_space_delete_plan(out, id, space, args.purge_working_memory); });
        return;
    }
    // --json is for agents and scripts, which cannot answer a prompt: it deletes without --force.
    if (!args.force && !context.json()) {
        throw Error("refusing to delete space " + quote_for_message(id) +
                    " without --force (this command-line client has no interactive prompt)");
    }
    QueryPairs query;
    // The parameter is sent only on request; without it the server receives a DELETE that says
    // nothing about Working Memory.
    if (args.purge_working_memory) {
        query.emplace_back("purge_working_memory", "true");
    }
    const Json reply = client.delete_json(path, query, timeouts::kStandardSeconds);
    context.emit([&] { return reply; }, [&](TextOut& out) { out << "Deleted space: " << id << '\n'; });
}

}  // namespace tolv
