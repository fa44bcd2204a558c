/*
 * Merges one label into another in two runs: a preview that prints the command to repeat with its
 * plan id, then an apply that sends the id back. The source label is named in the path and the
 * target in the body. Both runs share one timeout, and with JSON output the reply is printed in
 * place of any text.
 */
#include <nlohmann/json.hpp>
#include <ostream>

#include "commands/labels/impact.h"
#include "commands/labels/label_name.h"
#include "commands/labels/label_path.h"
#include "commands/labels/labels.h"
#include "core/api/api_client.h"
#include "core/json/json_read.h"
#include "core/output/shell_quote.h"
#include "core/output/terminal_text.h"
#include "core/streams.h"

namespace tolv {
namespace {

constexpr unsigned kMergeTimeoutSeconds = 60;

void print_preview(const cli::LabelMergeArgs& args, const Json& reply, Streams& io) {
    // Either name falls back to the id typed on the command line, so the question can be printed
    // even when the reply names no labels.
    io.out << sanitize_for_terminal("Merge \"" + label_name(reply, "source", args.source_id) + "\" into \"" +
                                    label_name(reply, "target", args.target_id) + "\"?")
           << '\n';
    print_label_impact(io, reply);
    // This count is read from the top level of the reply, unlike those in the impact block, which
    // sit under "affected".
    io.out << "  duplicate assignments consolidated: " << impact_count(reply, "duplicate_assignments") << '\n';
    io.out << '\n';
    io.out << sanitize_for_terminal("Run `tolv labels merge " + shell_word(args.source_id) + " --into " +
                                    shell_word(args.target_id) + " --apply " +
                                    quote_command_argument(json_str_or_empty(reply, "plan_id")) + "` to apply.")
           << '\n';
}

}  // namespace

void labels_merge(const cli::LabelMergeArgs& args, const ApiClient& client, bool json, Streams& io) {
    const std::string path =
        checked_label_path(args.source_id, args.apply ? "/merge/apply" : "/merge/preview", io, json);
    Json body = Json::object();
    body["target_label_id"] = args.target_id;
    // The key is present in both runs: null for a preview, the plan id for an apply.
    body["plan_id"] = args.apply ? Json(*args.apply) : Json(nullptr);
    const Json reply = client.post_json(path, body, kMergeTimeoutSeconds);
    if (json) {
        print_json(io, reply);
    } else if (args.apply) {
        io.out << sanitize_for_terminal("Merged label " + args.source_id + " into " + args.target_id + ".") << '\n';
        print_label_impact(io, reply);
    } else {
        print_preview(args, reply, io);
    }
}

}  // namespace tolv
