// `fs write` and `fs rm`: one POST each. `fs rm` asks for --force unless --json is given (agents
// delete without it), and with a Space selected first makes sure the server can confine the deletion
// to that Space.
#include <nlohmann/json.hpp>

#include "commands/fs/fs.h"
#include "core/api/api_client.h"
#include "core/file_system.h"
#include "core/http/timeouts.h"
#include "core/json/bounded_json.h"
#include "core/json/json_read.h"
#include "core/output/unicode_text.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

// JSON text has to be UTF-8, so bad bytes are refused here, before they can reach the request
// body.
std::string checked_utf8(std::string text) {
    if (!is_valid_utf8(text)) {
        throw Error("stream did not contain valid UTF-8");
    }
    return text;
}

// Standard input, else the local file, else the body option, else the empty text; sent unchanged.
std::string read_content(const cli::FsWriteArgs& args, Context& context) {
    if (args.stdin) {
        std::optional<std::string> read = read_stream_capped(context.in(), kWholeInputCap);
        // Input over the cap is refused as a whole, and the exception leaves `fs_write` before any
        // request is made.
        if (!read) {
            throw Error("standard input is larger than 1 GiB");
        }
        return checked_utf8(std::move(*read));
    }
    if (args.file) {
        return checked_utf8(read_named_file(context.fs(), *args.file, kWholeInputCap));
    }
    return args.body.value_or("");
}

// Without the option the result is an empty object, not null, so the request always has an object
// to fall back on.
Json read_frontmatter(const std::optional<std::string>& text) {
    if (!text) {
        return Json::object();
    }
    try {
        return parse_outside_json(*text);
    } catch (const Error& error) {
        // Rethrown with the option's name in front, so the user can tell which argument was
        // malformed; the parser's own error chain follows.
        throw Error("invalid --frontmatter-json: " + error.chain());
    }
}

}  // namespace

void fs_write(const cli::FsWriteArgs& args, Context& context) {
    // The content is read, and the frontmatter below parsed, before the POST, so a failure in
    // either leaves the server untouched.
    std::string content = read_content(args, context);
    Json request = Json::object();
    request["path"] = args.path;
    request["body"] = std::move(content);
    request["frontmatter"] = read_frontmatter(args.frontmatter_json);
    // An absent version is sent as an explicit null; the key itself is in every request.
    request["record_version"] = args.record_version ? Json(*args.record_version) : Json();
    const Json reply = context.client().post_json("/fs/write", request, timeouts::kStandardSeconds);
    print_fs_reply(context, reply, [&](TextOut& out) { out << "Wrote Vantorel FS path: " << args.path << '\n'; });
}

void fs_rm(const cli::FsRmArgs& args, Context& context) {
    // This test comes before the first use of the client, so a refused deletion causes no request
    // at all. Either flag alone is enough to pass.
    if (!args.force && !context.json()) {
        context.err() << "Confirmation Required: Pass --force to delete through Vantorel FS.\n"
                      << "Only canonical writable paths can be deleted.\n";
        throw Exit{1};
    }
    const ApiClient& client = context.client();
    const std::optional<std::string> space_id = resolve_space(args.space, args.space_id, client);
    if (space_id) {
        // The capabilities are fetched only when a Space was resolved; a deletion without one goes
        // straight to the POST.
        const Json capabilities = client.get_json("/fs/capabilities", {}, timeouts::kQuickSeconds);
        const Json* features = json_member(capabilities, "features");
        // A reply without `features`, or without a true `delete_space_guard`, counts as no
        // support. The throw must stay ahead of the POST: a server that does not know the guard
        // could delete outside the Space.
        if (features == nullptr || !json_member_true(*features, "delete_space_guard")) {
            throw Error(
                "Server does not support Space-guarded ZAZ deletion; upgrade it before deleting in a scoped lane.");
        }
    }
    Json request = Json::object();
    request["path"] = args.path;
    // Null tells the server that no Space was selected; the key is sent in both cases.
    request["space_id"] = space_id ? Json(*space_id) : Json();
    const Json reply = client.post_json("/fs/delete", request, timeouts::kStandardSeconds);
    print_fs_reply(context, reply, [&](TextOut& out) { out << "Deleted Vantorel FS path: " << args.path << '\n'; });
}

}  // namespace tolv
