// `communities` list, show and detect: one request each, the reply unchanged with --json.
#include "commands/communities/communities.h"

#include <array>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_document.h"
#include "core/json/json_read.h"
#include "core/output/quoted_literal.h"
#include "core/output/table.h"
#include "core/output/text_out.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// Both text limits count characters, not bytes, and leave out the dots: a cut summary prints as
// 120 characters plus "...", 123 in all.
constexpr std::size_t kSummaryLimit = 120;
constexpr std::size_t kPreviewLimit = 100;
// Entities past the fifteenth are left out of the table without a note; the --json reply still has
// them.
constexpr std::size_t kEntityRows = 15;
// print_show copies only these members out of the community. A member it reads must be listed
// here, or it would look absent and print its default.
constexpr std::string_view kCommunityMembers[] = {"name", "member_count", "summary"};

// The first `limit` characters followed by "..." when the text is longer; else the text unchanged.
std::string cut_with_dots(std::string_view text, std::size_t limit) {
    // The limit itself still fits: with a limit of 120, a text of 120 characters stays whole and
    // one of 121 is cut.
    if (char_count(text) <= limit) {
        return std::string(text);
    }
    return std::string(first_chars(text, limit)) + "...";
}

// A count that cannot be read as an integer prints as 0, so one odd member does not stop the
// report.
std::int64_t count_or_zero(const Json& value, std::string_view key) {
    return json_member_i64(value, key).value_or(0);
}

// The list's summary: "summary" when the key is there (whatever its value), else "description";
// only a non-empty text counts.
std::optional<std::string_view> list_summary(const Json& community) {
    // The key is chosen by presence alone, so {"summary": "", "description": "Travel"} shows no
    // summary line: the empty "summary" wins and is then dropped below.
    const std::string_view key = json_member(community, "summary") != nullptr ? "summary" : "description";
    const auto summary = json_member_text(community, key);
    if (summary && !summary->empty()) {
        return summary;
    }
    return std::nullopt;
}

// The id line closes each entry because `communities show` takes that ID as its argument.
void print_list(TextOut& out, const JsonView& reply) {
    const auto communities = reply.elements("communities");
    if (communities.empty()) {
        out << "\nNo communities detected yet.\nRun community detection to discover kdiredava themes.\n\n";
        return;
    }
    out << "\nKdiredava Communities  (" << communities.count() << " found)\n\n";
    for (const JsonView element : communities) {
        const Json community = element.to_json();
        out << "  " << json_member_text(community, "name").value_or("Unnamed") << "  ("
            << count_or_zero(community, "member_count") << " entities)\n";
        if (const auto summary = list_summary(community)) {
            out << "    " << cut_with_dots(*summary, kSummaryLimit) << '\n';
        }
        out << "    id: " << json_str_or_empty(community, "id") << "\n\n";
    }
}

// The heading is printed for any reply; the entity table and the samples appear only when their
// arrays have elements.
void print_show(TextOut& out, const JsonView& reply) {
    const auto found = reply.find("community");
    // Without a "community" member the object stays empty, so the lines below print "Unnamed" and
    // 0 entities instead of failing.
    const Json community = found ? found->picked(kCommunityMembers) : Json::object();
    out << '\n' << json_member_text(community, "name").value_or("Unnamed") << '\n';
    out << "  " << count_or_zero(community, "member_count") << " entities\n\n";
    // Unlike the listing, this neither falls back to "description" nor cuts the text.
    const auto summary = json_member_text(community, "summary");
    if (summary && !summary->empty()) {
        out << *summary << "\n\n";
    }
    const auto entities = reply.elements("entities");
    if (!entities.empty()) {
        Table table = new_table(out, {"Entity", "Type", "Memories"});
        std::size_t rows = 0;
        // The loop ends at whichever comes first, the last entity or the row cap: 40 entities give
        // 15 rows, 3 give 3.
        for (auto element = entities.begin(); element != entities.end() && rows < kEntityRows; ++element, ++rows) {
            const Json entity = (*element).to_json();
            table.add_row({cyan_cell(std::string(json_member_text(entity, "name").value_or("?"))),
                           dim_cell(json_str_or_empty(entity, "entity_type")),
                           plain_cell(std::to_string(count_or_zero(entity, "memory_count")))});
        }
        out << table << '\n';
    }
    const auto samples = reply.elements("sample_memories");
    if (!samples.empty()) {
        out << "\nSample Memories\n";
        // Samples have no row cap; only each preview is shortened, to kPreviewLimit characters.
        for (const JsonView element : samples) {
            const Json sample = element.to_json();
            out << "  " << json_member_text(sample, "title").value_or("Untitled") << "  "
                << json_str_or_empty(sample, "unit_type") << '\n';
            const auto preview = json_member_text(sample, "content_preview");
            if (preview && !preview->empty()) {
                out << "    " << cut_with_dots(*preview, kPreviewLimit) << '\n';
            }
        }
    }
    out << '\n';
}

// The shortest decimal that reads back as `value`, without an exponent: 1.0 is "1", 0.5 "0.5".
std::string resolution_text(double value) {
    // Fixed notation of the largest double takes 309 digits; the rest is headroom.
    std::array<char, 400> buffer{};
    // Tiny values need the most room: a negative one near 1e-308 takes about 327 characters with
    // its sign and leading zeros. That still fits in 400, so the error code in the result is not
    // looked at.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    return std::string(buffer.data(), result.ptr);
}

}  // namespace

// The limit goes to the server as a query parameter, and print_list prints every community that
// comes back without counting again.
void communities_list(std::uint32_t limit, Context& context) {
    const JsonDocument reply =
        context.client().get_document("/communities", {{"limit", std::to_string(limit)}}, timeouts::kStandardSeconds);
    context.emit_reply(reply.root(), [&](TextOut& out) { print_list(out, reply.root()); });
}

void communities_show(const cli::CommunitiesShowArgs& args, Context& context) {
    // A blank ID would name the list endpoint instead of one community.
    context.refuse_blank_id(args.id, "No community ID provided");
    // The ID is typed text, so it is encoded to stay one path segment; a "/" in it must not lead
    // to another endpoint.
    const JsonDocument reply =
        context.client().get_document("/communities/" + encode_path_segment(args.id), {}, timeouts::kStandardSeconds);
    // The callback holds `reply` by reference, so it has to run before this function returns.
    context.emit_reply(reply.root(), [&](TextOut& out) { print_show(out, reply.root()); });
}

void communities_detect(const cli::CommunitiesDetectArgs& args, Context& context) {
    // NaN and the infinities have no decimal form the server could read back.
    if (!std::isfinite(args.resolution)) {
        throw Error("--resolution must be a finite number");
    }
    // The parameters travel in the query and the body is an empty object. Fixed notation matters
    // here: 0.5 gives "resolution=0.5", while an exponent form such as "1e+22" has a "+" that a
    // query may decode as a blank.
    const std::string path = "/agent/trigger/community-detection?resolution=" + resolution_text(args.resolution) +
                             "&generate_ai_summary=true";
    const Json reply = context.client().post_json(path, Json::object(), timeouts::kStandardSeconds);
    // The first callback gives the JSON form and the second the text form, where the server's
    // "message" is an extra line printed only if the reply has it as text.
    context.emit([&] { return reply; },
                 [&](TextOut& out) {
                     out << "ok Community detection triggered\n";
                     if (const auto message = json_member_text(reply, "message")) {
                         out << "  " << *message << '\n';
                     }
                 });
}

}  // namespace tolv
