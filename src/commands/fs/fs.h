// The `fs` handlers, one per verb, and the renderings the search verbs share.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "commands/fs/args.h"
#include "core/context.h"
#include "core/output/json_output.h"

namespace tolv {


void fs_capabilities(const cli::FsCapabilities& args, Context& context);
void fs_ls(const cli::FsLsArgs& args, Context& context);
void fs_cat(const cli::FsCatArgs& args, Context& context);
void fs_stat(const cli::FsStatArgs& args, Context& context);
void fs_find(const cli::FsFindArgs& args, Context& context);
void fs_grep(const cli::FsGrepArgs& args, Context& context);
void fs_recall(const cli::FsRecallArgs& args, Context& context);
void fs_write(const cli::FsWriteArgs& args, Context& context);
void fs_rm(const cli::FsRmArgs& args, Context& context);

// The continuation cursor of a listing or search reply: next_cursor when the reply has that key (a
// null or non-text value there hides nextCursor), else nextCursor; none unless a non-empty text.
std::optional<std::string_view> fs_next_cursor(const Json& reply);
// "next cursor: {cursor}" when the reply has one.
void print_next_cursor_line(TextOut& out, const Json& reply);

// The items' distinct non-empty path texts, each on its own line, in order of first appearance.
void print_unique_paths(TextOut& out, std::span<const Json> items);
// The reply of find or recall in the mode chosen: the reply itself (json), one compact item per line
// (jsonl), the distinct paths (paths), else path, score and excerpt per item and the cursor line.
void print_fs_hits(Context& context, const Json& reply, bool json, bool jsonl, bool paths);

// The reply exactly as received with --json, else `as_text(context.out())`.
template <class AsText>
void print_fs_reply(Context& context, const Json& reply, AsText&& as_text) {
    if (context.json()) {
        context.print_json(reply);
    } else {
        as_text(context.out());
    }
}

}  // namespace tolv
