// `spaces merge`: the server's preview always comes first; the merge itself goes only with --force and
// only when the preview says it can proceed.
#include <nlohmann/json.hpp>

#include <cstdint>

#include "commands/spaces/space_refs.h"
#include "commands/spaces/spaces.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/space/space_names.h"

namespace tolv {
namespace {

// Only a non-negative integer counts; anything else is 0.
std::uint64_t merge_count(const Json& value, std::string_view key) {
    // A missing counts object gives 0 as well, so the callers can print their lines without
    // checking. Both the preview and the final reply are read through this function.
    const Json* counts = json_member(value, "counts");
    return counts != nullptr ? json_member_u64(*counts, key).value_or(0) : 0;
}

// Without a usable name the side's own key is shown, so a preview lacking the target's name reads
// "into" followed by the quoted word target.
std::string side_name(const Json& preview, std::string_view side) {
    const Json* object = json_member(preview, side);
    const auto name = object != nullptr ? json_member_text(*object, "name") : std::nullopt;
    return quote_for_message(name.value_or(side));
}

}  // namespace

void print_merge_preview(TextOut& out, const Json& preview) {
    out << "Merge " << side_name(preview, "source") << " into " << side_name(preview, "target") << '\n'
        << "  " << merge_count(preview, "memories") << " memories\n"
        << "  " << merge_count(preview, "threads") << " threads\n"
        << "  " << merge_count(preview, "sources") << " sources\n";
    // The line appears only when the server says that Working Memory will move; a missing object
    // or member prints nothing.
    if (const Json* working_memory = json_member(preview, "workingMemory");
        working_memory != nullptr && json_member_true(*working_memory, "willMove")) {
        out << "  working memory and archive\n";
    }
    // The conflict list decides only the wording here. Whether the merge may go ahead is decided
    // by canMerge in spaces_merge.
    const auto conflicts = json_optional_array(preview, "conflicts");
    if (conflicts.empty()) {
        out << "Ready: old source names and keys will continue to resolve as aliases.\n";
        return;
    }
    out << "Blocked by:\n";
    for (const Json& conflict : conflicts) {
        // A conflict without a message still gets a line, so the number of lines matches the
        // number of conflicts.
        out << "  - " << std::string(json_member_text(conflict, "message").value_or("Unknown conflict")) << '\n';
    }
}

void spaces_merge(const cli::SpacesMergeArgs& args, Context& context) {
    const ApiClient& client = context.client();
    // Both sides are resolved before any merge request is posted, so a mistake in the target is
    // reported without a preview being asked for.
    const std::string source = require_space_id(client, args.source, args.source_space_id);
    const std::string target = require_space_id(client, args.into, args.target_space_id);
    Json body = Json::object();
    body["targetSpaceId"] = target;
    // The source goes into the path and the target into the body. A source segment of ab gives
    // /spaces/ab/merge, with /preview added for the check; both requests carry the same body, so
    // the pair that was checked is the pair that is merged.
    const std::string path = "/spaces/" + space_path_segment(client, source) + "/merge";
    // The preview is a read: shown by a dry run as it came, the verdict that gates the merge otherwise.
    const Json preview = client.post_json(path + "/preview", body, timeouts::kLongSeconds,
                                          args.dry_run ? ReplyRead::Any : ReplyRead::Object);
    const auto show_preview = [&] {
        context.emit([&] { return preview; }, [&](TextOut& out) { print_merge_preview(out, preview); });
    };
    if (args.dry_run) {
        show_preview();
        return;
    }
    // Anything but a true canMerge blocks, including a reply without it. The preview is printed
    // first because the error refers to "the conflicts above", and this test precedes the --force
    // check so that a blocked merge shows its conflicts either way.
    if (!json_member_true(preview, "canMerge")) {
        show_preview();
        throw Error("space merge is blocked by the conflicts above");
    }
    // Unlike spaces_delete, JSON mode gets no exemption: a script has to pass --force too.
    if (!args.force) {
        throw Error("refusing to merge without --force; review first with `tolv spaces merge --space-id=" +
                    quote_space_id_for_command(source) + " --into-space-id=" + quote_space_id_for_command(target) +
                    " --dry-run`");
    }
    const Json merged = client.post_json(path, body, timeouts::kJobSeconds, ReplyRead::Result);
    context.emit([&] { return merged; },
                 [&](TextOut& out) {
                     // The totals come from the merge's own reply, not from the preview, and the
                     // target is shown by its resolved ID.
                     out << "Merged " << merge_count(merged, "memories") << " memories, "
                         << merge_count(merged, "threads") << " threads, and " << merge_count(merged, "sources")
                         << " sources into " << target << ".\n";
                 });
}

}  // namespace tolv
