// The `working-memory` handlers: read, replace, patch one section of, and list the archive of the
// daily Working Memory document of a Space. The family resolves the Space once, before any of them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/working_memory/args.h"

namespace tolv {

class Context;

// The exact Space ID the family resolved, or none.
using WmSpace = std::optional<std::string>;

// The family's run: the Space its options select, resolved once, then the chosen verb (`read` without
// one) in it.
void working_memory_run(cli::ArgMatches& matches, Context& ctx);

void wm_read(const std::optional<std::string>& date, const WmSpace& space_id, Context& ctx);
void wm_edit(const cli::WmEditArgs& args, const WmSpace& space_id, Context& ctx);
void wm_patch(const cli::WmPatchArgs& args, const WmSpace& space_id, Context& ctx);
void wm_history(const cli::WmHistoryArgs& args, const WmSpace& space_id, Context& ctx);

// `document` with the body of one section replaced by `replacement` or extended by `append` (which
// wins when both are given). The section opens at the first line whose trimmed text contains the
// trimmed `heading` (any line, not only headings) and runs to the next heading whose level is at most
// the number of "#" that `heading` starts with (1 without any). Fails with "Heading not found: ..."
// naming the document's headings.
std::string patch_markdown_section(std::string_view document, std::string_view heading,
                                   const std::optional<std::string>& replacement,
                                   const std::optional<std::string>& append);

}  // namespace tolv
