// `wiki page KIND ID_OR_NAME`: one page of the wiki as markdown. A page the server does not have
// (status 404) is answered as missing rather than as a failure of the command.
#include <nlohmann/json.hpp>

#include "commands/wiki/wiki.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/body_text.h"
#include "core/http/timeouts.h"
#include "core/output/ascii_case.h"
#include "core/output/quoted_literal.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// The accepted kinds are ASCII, so ASCII lower-casing accepts exactly what full lower-casing would.
std::string page_kind(std::string_view typed) {
    std::string kind = ascii_lower(trim_white_space(typed));
    if (kind != "entity" && kind != "crystal" && kind != "topic") {
        throw Error("kind must be one of 'entity', 'crystal', 'topic'; got " + quote_text_literal(typed));
    }
    return kind;
}

}  // namespace

void wiki_page(const cli::WikiPageArgs& args, Context& context) {
    const std::string kind = page_kind(args.kind);
    const std::string path = "/library/wiki-page/" + kind + "/" + encode_path_segment(args.id_or_name);
    std::string markdown;
    try {
        markdown = context.client().get_bytes(path, {}, timeouts::kStandardSeconds).bytes;
    } catch (const ApiError& error) {
        if (!error.is_status(404)) {
            throw;
        }
        if (context.json()) {
            Json missing = Json::object();
            missing["error"] = "not_found";
            missing["kind"] = kind;
            missing["id_or_name"] = args.id_or_name;
            context.print_json(missing);
        } else {
            context.err() << "Not found: " << kind << ' ' << args.id_or_name << '\n';
        }
        throw Exit{1};
    }
    // A page can be hundreds of megabytes: it is decoded where it arrived and printed from there.
    http::decode_body_text(markdown, std::nullopt);
    if (context.json()) {
        context.write_json([&](JsonWriter& writer) {
            writer.begin_object();
            writer.key("kind");
            writer.string(kind);
            writer.key("id_or_name");
            writer.string(args.id_or_name);
            writer.key("markdown");
            writer.string(markdown);
            writer.end();
        });
    } else {
        context.out() << markdown << '\n';
    }
}

}  // namespace tolv
