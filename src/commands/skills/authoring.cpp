// `skills create`, `skills import` and `skills enroll`: every skill they bring in lands as a draft.
// Each change waits for --yes; the capability a verb needs is asked for before anything else.
#include <nlohmann/json.hpp>
#include <span>

#include "commands/skills/local_bundle.h"
#include "commands/skills/skill_json.h"
#include "commands/skills/skill_render.h"
#include "commands/skills/skill_support.h"
#include "commands/skills/skills.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/output/quoted_literal.h"

namespace tolv {
namespace {

// Brings skills into a collection by turning command arguments into POST bodies and printing what
// the server replies. Importing from a URL, enrolling one local folder and enrolling everything
// discovered all post to this one path, and the body key tells them apart: url, files or path.
// Creating goes to an endpoint of its own and follows up with a second request that queues a
// compile. Each route confirms before its first POST, then hands the result to context.emit as a
// JSON form and a text form.
constexpr const char* kImportPath = "/agent/skill-builder/import";

// Starts from an explicit array, so an empty list is sent as [] and not as the null a
// default-constructed Json would give.
Json text_array(const std::vector<std::string>& texts) {
    Json array = Json::array();
    for (const auto& text : texts) {
        array.push_back(text);
    }
    return array;
}

// Text form of a bare enroll, where nothing is imported. The closing hints name the two calls that
// do import.
void print_discovered(TextOut& out, std::span<const Json> entries) {
    if (entries.empty()) {
        out << "No hand-written skills found in your tools' dirs. (Local-only; run on the machine where the tool "
               "lives.)\n";
        return;
    }
    for (const Json& entry : entries) {
        out << json_str_or_empty(entry, "name") << "  " << json_str_or_empty(entry, "host_name") << '\n';
        // An entry without a path is still listed by name; enroll_all counts that same entry as a
        // failure.
        if (const auto path = json_member_text(entry, "path")) {
            out << "  " << *path << '\n';
        }
    }
    out << "Import one: tolv skills enroll <path>\n";
    out << "Import all: tolv skills enroll --all --yes\n";
}

// Posts the entries one at a time and carries on past a failed one, so a single bad skill doesn't
// stop the rest. Each entry ends in exactly one of the two arrays: with 3 entries, one lacking a
// path and one refused by the server, requested is 3, imported holds 1 and failed holds 2.
void enroll_all(const cli::SkillsEnrollArgs& args, Context& context, std::span<const Json> entries) {
    const ApiClient& client = context.client();
    // Returns before the confirmation, since there is nothing to agree to. The JSON form keeps the
    // same three keys as a real run, so a script can read both alike.
    if (entries.empty()) {
        context.emit(
            [] {
                Json summary = Json::object();
                summary["requested"] = 0;
                summary["imported"] = Json::array();
                summary["failed"] = Json::array();
                return summary;
            },
            [](TextOut& out) { out << "No unmanaged skills found to enroll.\n"; });
        return;
    }
    require_confirmation(context,
                         "Enroll all " + std::to_string(entries.size()) +
                             " discovered unmanaged skills into your collection as drafts.",
                         args.yes);
    Json imported = Json::array();
    Json failed = Json::array();
    for (const Json& entry : entries) {
        const auto path = json_member_text(entry, "path");
        if (!path || path->empty()) {
            Json failure = Json::object();
            failure["path"] = nullptr;
            failure["error"] = "missing discovery path";
            failed.push_back(std::move(failure));
            continue;
        }
        Json body = Json::object();
        body["path"] = *path;
        // The flag is a negative, so it is inverted here: leaving it unset sends true.
        body["take_ownership"] = !args.no_take_ownership;
        try {
            imported.push_back(client.post_json(kImportPath, body, timeouts::kWorkSeconds, ReplyRead::Result));
        } catch (const Error& error) {
            // Progress lines are held back in JSON mode so that they don't mix with the summary
            // document emitted at the end.
            if (!context.json()) {
                context.err() << "Couldn't enroll " << *path << ": " << error.chain() << '\n';
            }
            Json failure = Json::object();
            failure["path"] = *path;
            // The summary keeps just the first message of the error, while the line for the
            // terminal above carries the whole chain.
            failure["error"] = error.messages().front();
            failed.push_back(std::move(failure));
            continue;
        }
        if (!context.json()) {
            context.out() << "Enrolled: " << json_member_text(entry, "name").value_or(*path) << '\n';
        }
    }
    // Both counts must be read before the arrays are moved into the summary. A moved-from Json is
    // null with size 0, so counting later would report nothing enrolled and skip the throw at the
    // end.
    const std::size_t failures = failed.size();
    const std::size_t enrolled = imported.size();
    Json summary = Json::object();
    summary["requested"] = entries.size();
    summary["imported"] = std::move(imported);
    summary["failed"] = std::move(failed);
    context.emit([&] { return summary; },
                 [&](TextOut& out) {
                     out << "Enrolled " << enrolled << " of " << entries.size() << " skills as drafts.\n";
                     out << "Review drafts: tolv skills list --stage draft\n";
                 });
    // Thrown after the summary is emitted, so the caller sees what did get in and the command
    // still ends in an error, even on partial success.
    if (failures > 0) {
        throw Error(std::to_string(failures) + " skill(s) could not be enrolled");
    }
}

// Sends the contents of the files read on this machine, where enroll_all sends only a path. The
// folder is read after the confirmation step, not before.
void enroll_bundle(const std::string& path, bool yes, Context& context) {
    const ApiClient& client = context.client();
    client.require_feature("skill_bundle_import");
    require_confirmation(context, "Enroll the skill at " + path + " into your collection (lands as a draft).", yes);
    Json body = Json::object();
    body["files"] = string_map_to_json(read_local_skill_bundle(context.fs(), path));
    // Fixed at false, in line with the closing text that the original files stay where they are.
    body["take_ownership"] = false;
    const Json reply = client.post_json(kImportPath, body, timeouts::kWorkSeconds, ReplyRead::Result);
    context.emit([&] { return reply; },
                 [&](TextOut& out) {
                     print_skill_import_result(out, reply);
                     out << "Original files remain at " << path << ".\n";
                 });
}

}  // namespace

// Makes two requests in order: the first creates the draft and yields the id that the second needs
// to queue its compile. Only the first can fail the command with an Error; the outcome of the
// second is reported as compile_queued.
void skills_create(const cli::SkillsCreateArgs& args, Context& context) {
    require_confirmation(context,
                         "Add a new skill " + args.name + " to your collection (it lands as a draft for review).",
                         args.yes);
    const ApiClient& client = context.client();
    Json body = Json::object();
    body["name"] = args.name;
    // The key is sent even without a note, with null as its value.
    body["note"] = args.note ? Json(*args.note) : Json();
    body["memory_ids"] = text_array(args.memory);
    body["thread_ids"] = text_array(args.thread);
    body["source_ids"] = text_array(args.source);
    const Json reply = client.post_json("/skills/author", body, timeouts::kWorkSeconds, ReplyRead::Result);
    const std::string id = json_str_or_empty(reply, "id");
    bool compile_queued = true;
    try {
        (void)client.post_json("/agent/trigger/skill-compile?skill_id=" + encode_path_segment(id), Json::object(),
                               timeouts::kStandardSeconds, ReplyRead::Any);
    } catch (const Error&) {
        // The draft exists either way; the server compiles it on its next run.
        compile_queued = false;
    }
    context.emit(
        [&] {
            // The reply is nested under "skill" so that compile_queued can sit beside it without
            // touching the server's own fields.
            Json result = Json::object();
            result["skill"] = reply;
            result["compile_queued"] = compile_queued;
            return result;
        },
        [&](TextOut& out) {
            out << "Authored skill: " << args.name << " (" << id << ")\n";
            if (compile_queued) {
                out << "Drafting in the background. Review when ready: tolv skills show " << id << '\n';
            } else {
                out << "Authored, but the compile step couldn't be queued (the Kdiredava Agent may be off). It "
                       "compiles on the next run.\n";
            }
        });
}

void skills_import(const cli::SkillsImportArgs& args, Context& context) {
    const ApiClient& client = context.client();
    client.require_feature("skill_url_import");
    require_confirmation(context,
                         "Import a skill from " + args.url + " into your collection (lands as a draft for review).",
                         args.yes);
    Json body = Json::object();
    body["url"] = args.url;
    body["force"] = args.force;
    const Json reply = client.post_json(kImportPath, body, timeouts::kWorkSeconds, ReplyRead::Result);
    context.emit([&] { return reply; }, [&](TextOut& out) { print_skill_import_result(out, reply); });
}

// A path takes precedence: when one is given, the call returns before discovery and args.all is
// not looked at. Without a path the discovered list is fetched, then either enrolled whole or just
// printed.
void skills_enroll(const cli::SkillsEnrollArgs& args, Context& context) {
    if (args.path) {
        enroll_bundle(*args.path, args.yes, context);
        return;
    }
    const ApiClient& client = context.client();
    client.require_feature("skill_local_discovery");
    const Json reply = client.get_json("/agent/skill-builder/discover-importable", {}, timeouts::kStandardSeconds);
    // Both consumers take the entries as a span, which owns nothing, so reply and entries have to
    // stay in scope until they return.
    const auto entries = json_optional_array(reply, "skills");
    if (args.all) {
        enroll_all(args, context, entries);
        return;
    }
    context.emit([&] { return reply; }, [&](TextOut& out) { print_discovered(out, entries); });
}

}  // namespace tolv
