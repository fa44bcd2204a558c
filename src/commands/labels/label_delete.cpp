/*
 * Deletes a label in two runs: the first posts a preview and prints the plan id inside a
 * ready-made command, the second posts that id to apply the plan. The presence of --apply selects
 * the path, the body, the timeout and the text output together. With JSON output the reply is
 * printed in place of any text.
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

constexpr unsigned kPreviewTimeoutSeconds = 30;
constexpr unsigned kApplyTimeoutSeconds = 60;

void print_preview(const cli::LabelDeleteArgs& args, const Json& reply, Streams& io) {
    io.out << sanitize_for_terminal("Delete label \"" + label_name(reply, "source", args.id) + "\"?") << '\n';
    print_label_impact(io, reply);
    io.out << '\n';
    // The id and plan id are quoted for the shell first, then the whole line is sanitized for the
    // terminal.
    io.out << sanitize_for_terminal("Run `tolv labels delete " + shell_word(args.id) + " --apply " +
                                    quote_command_argument(json_str_or_empty(reply, "plan_id")) + "` to apply.")
           << '\n';
}

}  // namespace

void labels_delete(const cli::LabelDeleteArgs& args, const ApiClient& client, bool json, Streams& io) {
    const std::string path = checked_label_path(args.id, args.apply ? "/delete/apply" : "/delete/preview", io, json);
    Json body = Json::object();
    // A preview posts an empty object, with no plan_id key.
    if (args.apply) {
        body["plan_id"] = *args.apply;
    }
    const Json reply = client.post_json(path, body, args.apply ? kApplyTimeoutSeconds : kPreviewTimeoutSeconds);
    if (json) {
        print_json(io, reply);
    } else if (args.apply) {
        io.out << sanitize_for_terminal("Deleted label: " + args.id) << '\n';
        print_label_impact(io, reply);
    } else {
        print_preview(args, reply, io);
    }
}

}  // namespace tolv
