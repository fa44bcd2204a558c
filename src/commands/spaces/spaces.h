// The `spaces` handlers and the display texts they share.
#pragma once

#include <string>
#include <vector>

#include "commands/spaces/args.h"
#include "core/json/json_document.h"
#include "core/output/json_output.h"

namespace tolv {

class Context;
class TextOut;

void spaces_list(Context& context);
void spaces_show(const cli::SpacesShowArgs& args, Context& context);
void spaces_set_enabled(bool enabled, Context& context);
void spaces_create(const cli::SpacesCreateArgs& args, Context& context);
void spaces_update(const cli::SpacesUpdateArgs& args, Context& context);
void spaces_delete(const cli::SpacesDeleteArgs& args, Context& context);
void spaces_merge(const cli::SpacesMergeArgs& args, Context& context);

// The server's merge preview for people: the two names, what would move, then what blocks the merge
// or that it is ready.
void print_merge_preview(TextOut& out, const Json& preview);

// The aliases an update sends: the current ones (first of each matching key, none that a removed alias
// names, none with `clear`), then the added ones trimmed, again first of each matching key.
std::vector<std::string> merge_space_aliases(const std::vector<std::string>& current,
                                             const std::vector<std::string>& added,
                                             const std::vector<std::string>& removed, bool clear);

// "{memories} memories, {threads} threads, {sources} sources", then ", WM" with Working Memory.
std::string format_space_usage(const Json& space);
// The string elements of "aliases" in order, trimmed, empty ones dropped.
std::vector<std::string> trimmed_aliases(const Json& space);
// The trimmed, non-empty string aliases joined with ", "; "—" when none remains.
std::string format_space_aliases(const Json& space);
// The space's shared IDs named by the roster where it knows them, else shown as they are (quoted when
// blank or padded); "—" when there is no string ID.
std::string format_shared_spaces(const Json& space, const Json& roster);
// The same with the roster held as it came (read where it lies each time a space shares one).
std::string format_shared_spaces(const Json& space, const JsonView& roster);

}  // namespace tolv

namespace tolv {

// The space's "usage"."workingMemory" as it stands when present (null included); else the five-key
// summary built from "usage"."hasWorkingMemory".
Json space_working_memory_summary(const Json& space);
// The summary's "hasAny" when true, else "usage"."hasWorkingMemory" when a boolean, else false.
bool space_has_working_memory(const Json& space);
// Whether deleting `space` (with or without purging its Working Memory) would go through, worked out
// from its usage alone.
Json space_delete_preview_json(const Json& space, bool purge_working_memory);
// That plan for people, with the command line that carries it out.
void print_space_delete_plan(TextOut& out, const std::string& id, const Json& space, bool purge_working_memory);

}  // namespace tolv
