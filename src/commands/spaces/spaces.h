// The `spaces` handlers and the display texts they share.
#pragma once

#include <string>
#include <vector>

#include "commands/spaces/args.h"
#include "core/output/json_output.h"

namespace tolv {

class Context;

void spaces_list(Context& context);
void spaces_show(const cli::SpacesShowArgs& args, Context& context);
void spaces_set_enabled(bool enabled, Context& context);
void spaces_create(const cli::SpacesCreateArgs& args, Context& context);
void spaces_update(const cli::SpacesUpdateArgs& args, Context& context);

// The aliases an update sends: the current ones (first of each matching key, none that a removed alias
// names, none with `clear`), then the added ones trimmed, again first of each matching key.
std::vector<std::string> merge_space_aliases(const std::vector<std::string>& current,
                                             const std::vector<std::string>& added,
                                             const std::vector<std::string>& removed, bool clear);

// "{memories} memories, {threads} threads, {sources} sources", then ", WM" with Working Memory.
std::string format_space_usage(const Json& space);
// The trimmed, non-empty string aliases joined with ", "; "—" when none remains.
std::string format_space_aliases(const Json& space);
// The space's shared IDs named by the roster where it knows them, else shown as they are (quoted when
// blank or padded); "—" when there is no string ID.
std::string format_shared_spaces(const Json& space, const Json& roster);

}  // namespace tolv
