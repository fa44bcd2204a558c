// `working-memory edit` and `working-memory patch`: the whole document replaced, or one section of it
// changed locally and the whole document stored again.
#include <nlohmann/json.hpp>
#include <ostream>

#include "commands/working_memory/working_memory.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/output/unicode_text.h"
#include "core/streams.h"

namespace tolv {
namespace {

constexpr std::string_view kDocumentPath = "/agent/working-memory";

// A refusal of the handler's own: the line on stderr (after what stdout already holds), then exit 1
// without an "error:" line.
[[noreturn]] void stop(Context& ctx, std::string_view line) {
    ctx.streams().out.flush();
    ctx.err() << line << '\n';
    throw Exit{1};
}

Json update_body(std::string_view content, const WmSpace& space_id) {
    Json body = Json::object();
    body["content"] = content;
    if (space_id) {
        body["space_id"] = *space_id;
    }
    return body;
}

std::string count_of(const Json& reply, std::string_view key) {
    return std::to_string(json_member_i64(reply, key).value_or(0));
}

// The PUT and its reply: with --json the reply as it came; else `success_line`. A reply without
// "success": true fails the command after it is shown.
template <class SuccessLine>
void store_document(Context& ctx, std::string_view content, const WmSpace& space_id, SuccessLine&& success_line) {
    const Json reply = ctx.client().put_json(kDocumentPath, update_body(content, space_id), timeouts::kStandardSeconds);
    const bool success = json_member_true(reply, "success");
    if (ctx.json()) {
        ctx.print_json(reply);
        if (!success) {
            throw Exit{1};
        }
        return;
    }
    if (!success) {
        stop(ctx, "Update Failed: " + reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    ctx.out() << success_line(reply) << '\n';
}

std::string read_stdin_text(std::istream& in) {
    std::optional<std::string> read = read_stream_capped(in, kWholeInputCap);
    if (!read) {
        throw Error("standard input is larger than 1 GiB");
    }
    if (!is_valid_utf8(*read)) {
        throw Error("stream did not contain valid UTF-8");
    }
    return std::move(*read);
}

}  // namespace

void wm_edit(const cli::WmEditArgs& args, const WmSpace& space_id, Context& ctx) {
    if (!args.message) {
        ctx.refuse("missing_content", "Missing Content",
                   "Provide the new content with -m/--message (the interactive $EDITOR path is not available in this "
                   "command-line client).");
    }
    store_document(ctx, *args.message, space_id, [](const Json& reply) {
        return "Working Memory updated: " + count_of(reply, "size_bytes") + " bytes, " +
               count_of(reply, "focus_areas") + " focus areas, " + count_of(reply, "flags") + " flags";
    });
}

void wm_patch(const cli::WmPatchArgs& args, const WmSpace& space_id, Context& ctx) {
    const std::optional<std::string> replacement = args.stdin ? std::optional(read_stdin_text(ctx.in())) : args.content;
    if (!replacement && !args.append_text) {
        stop(ctx, "Missing argument: Provide --content (replace) or --append (add text).");
    }
    QueryPairs query;
    if (space_id) {
        query.emplace_back("space_id", *space_id);
    }
    // The document stored is the one patched and written back.
    const Json current = ctx.client().get_json(kDocumentPath, query, timeouts::kStandardSeconds, ReplyRead::Object);
    if (!json_member_true(current, "exists")) {
        stop(ctx, "Not found: Working Memory does not exist yet.");
    }
    const std::string document = json_str_or_empty(current, "content");
    std::string patched;
    try {
        patched = patch_markdown_section(document, args.heading, replacement, args.append_text);
    } catch (const Error& error) {
        stop(ctx, error.chain());
    }
    if (trim_white_space(patched) == trim_white_space(document)) {
        if (!ctx.json()) {
            ctx.out() << "No changes \u2014 content is identical.\n";
        }
        return;
    }
    store_document(ctx, patched, space_id, [&](const Json& reply) {
        return "Section updated: " + args.heading + " \u2014 " + (args.append_text ? "Appended" : "Replaced") +
               " content, " + count_of(reply, "size_bytes") + " bytes total";
    });
}

}  // namespace tolv
