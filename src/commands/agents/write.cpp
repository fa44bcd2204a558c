// The `agents` verbs that change an identity on the server: enroll (create-only), set (edit an
// enrolled one), upsert (either) and delete.
#include <nlohmann/json.hpp>

#include "commands/agents/agents.h"
#include "commands/agents/profiles.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/output/quoted_literal.h"
#include "core/output/unicode_text.h"
#include "command_kit/written_reply.h"

namespace tolv {
namespace {

// Encoding keeps the id to one path segment, so a "/" inside it cannot add a level to the route.
// `agents_set` and `agents_upsert` pass the normalised id, `agents_delete` the typed one.
std::string profile_path(std::string_view id) {
    return "/settings/agent-profiles/" + encode_path_segment(id);
}

}  // namespace

// Looks the id up first and posts only when nothing is found. An identity that already exists is a
// normal outcome here, reported with its stored profile, whereas `agents_set` treats the opposite
// case as a failure.
void agents_enroll(const cli::AgentsWriteArgs& args, Context& context) {
    Json body;
    const std::string id = agent_profile_body(args, body);
    const ApiClient& client = context.client();
    if (const auto found = fetch_agent_profiles(client, id)) {
        // Enrolling never overwrites: the stored profile stays as it is.
        context.emit(
            [&] {
                // Both flags appear in both outcomes with opposite values, so a script can test
                // either one without checking that it exists.
                Json out = Json::object();
                out["enrolled"] = false;
                out["alreadyEnrolled"] = true;
                out["profile"] = *found;
                return out;
            },
            [&](TextOut& out) {
                out << id << " is already enrolled.\n"
                    << "Use `tolv agents set " << id << " ...` to edit fields.\n";
                print_agent_profile(out, *found);
            });
        // Returning rather than throwing `Exit` lets a repeated enroll end without a failure code.
        return;
    }
    // The new id travels inside the body, since the collection path names no profile.
    const Json reply = client.post_json("/settings/agent-profiles", body, timeouts::kStandardSeconds);
    context.emit(
        [&] {
            Json out = Json::object();
            out["enrolled"] = true;
            out["alreadyEnrolled"] = false;
            out["profile"] = reply;
            return out;
        },
        [&](TextOut& out) { out << "Enrolled: " << written_id(reply, id) << '\n'; });
}

// Edits only what was given: the patch body holds just those fields, and the lookup stops the run
// before a PATCH goes to an id that is not enrolled.
void agents_set(const cli::AgentsWriteArgs& args, Context& context) {
    Json body;
    // The patch body has no "id", so the returned one is needed for the lookup, the path and the
    // messages.
    const std::string id = agent_profile_patch_body(args, body);
    const ApiClient& client = context.client();
    if (!fetch_agent_profiles(client, id)) {
        if (context.json()) {
            Json object = Json::object();
            object["error"] = "not_enrolled";
            object["id"] = id;
            object["hint"] = "Run `tolv agents enroll " + id + "` first.";
            context.print_json(object);
        } else {
            context.err() << "Not Enrolled: no agent identity named '" << id << "'.\n"
                          << "Run `tolv agents enroll " << id << "` to create it first.\n";
        }
        // Reached from both output modes, so --json callers get exit code 1 along with the
        // "not_enrolled" object.
        throw Exit{1};
    }
    print_written(context, "Updated", client.patch_json(profile_path(id), body, timeouts::kStandardSeconds), id);
}

// Builds one full body for either outcome; the lookup decides only the request, PUT to the
// profile's own path or POST to the collection, and the word reported.
void agents_upsert(const cli::AgentsWriteArgs& args, Context& context) {
    Json body;
    const std::string id = agent_profile_body(args, body);
    const ApiClient& client = context.client();
    if (fetch_agent_profiles(client, id)) {
        print_written(context, "Updated", client.put_json(profile_path(id), body, timeouts::kStandardSeconds), id);
    } else {
        print_written(context, "Created",
                      client.post_json("/settings/agent-profiles", body, timeouts::kStandardSeconds), id);
    }
}

// Sends the delete without a lookup, so an unknown id is left for the server to answer.
void agents_delete(const cli::AgentsDeleteArgs& args, Context& context) {
    // Checked before the client is used; the code below relies on `refuse` not returning.
    if (!args.yes) {
        context.refuse("confirmation_required", "Confirmation Required", "Pass --yes to delete an agent identity.");
    }
    // The id goes out as typed, but an empty segment would name the whole collection.
    context.refuse_blank_id(args.id, "No agent identity ID provided");
    const Json reply = context.client().delete_json(profile_path(args.id), {}, timeouts::kStandardSeconds);
    context.emit([&] { return reply; }, [&](TextOut& out) { out << "Deleted: " << args.id << '\n'; });
}

}  // namespace tolv
