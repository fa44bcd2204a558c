// `agents export` and `agents import`: the portable identity card, passed through as the server
// makes and reads it.
#include <nlohmann/json.hpp>
#include <ostream>

#include "commands/agents/agents.h"
#include "commands/agents/profiles.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/file_system.h"
#include "core/http/timeouts.h"
#include "core/json/bounded_json.h"
#include "core/json/json_read.h"
#include "core/output/quoted_literal.h"
#include "core/output/unicode_text.h"

namespace tolv {

void agents_export(const cli::AgentsExportArgs& args, Context& context) {
    context.refuse_blank_id(args.id, "No agent identity ID provided");
    const std::string id(trim_white_space(args.id));
    const Json card = context.client().get_json("/settings/agent-profiles/" + encode_path_segment(id) + "/export", {},
                                                timeouts::kStandardSeconds, ReplyRead::Object);
    if (!args.out) {
        // The card itself is the output, with --json too.
        context.print_json(card);
        return;
    }
    // Replaced in one step where it can be (a failed write leaves the old card whole), written into
    // where it names a pipe, a device or standard output. The text, a few times the reply in size, goes
    // out as it is made.
    const std::optional<int> written_into = context.fs().write_user_file(
        *args.out,
        [&card](std::ostream& out) {
            write_pretty_json(out, card);
            out << '\n';
        },
        WholeFileWrite{});
    context.emit_after_file(
        written_into,
        [&] {
            Json out = Json::object();
            out["exported"] = true;
            out["id"] = id;
            out["out"] = *args.out;
            return out;
        },
        [&](TextOut& out) { out << "Exported " << id << " to " << *args.out << '\n'; });
}

void agents_import(const cli::AgentsImportArgs& args, Context& context) {
    const Json card = parse_outside_json(context.fs().read_all(args.file, kWholeInputCap));
    const std::string path = args.force ? "/settings/agent-profiles/import?force=true" : "/settings/agent-profiles/import";
    const Json reply = context.client().post_json(path, card, timeouts::kStandardSeconds, ReplyRead::Result);
    context.emit([&] { return reply; },
                 [&](TextOut& out) {
                     const Json* profile = json_member(reply, "profile");
                     out << "Imported: " << (profile != nullptr ? json_str_or_empty(*profile, "id") : "") << '\n';
                 });
}

}  // namespace tolv
