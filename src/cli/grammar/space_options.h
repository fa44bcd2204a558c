// The `--space` / `--space-id` pair that commands working in one Space carry. The two are independent
// here: the handler refuses them together when it resolves the Space.
#pragma once

#include <string>

#include "cli/parser/parser.h"

namespace tolv::cli {

inline constexpr const char* space_resolved_help = "Space name or alias, resolved once to an exact stored ID";

// `--space <SPACE>`; an empty help text declares none.
Arg space_option(std::string help = {});
// `--space-id <SPACE_ID>`; an empty help text declares none.
Arg space_id_option(std::string help = {});

// Both, `--space` first.
void add_space_options(Command& command, std::string space_help = {}, std::string space_id_help = {});

}  // namespace tolv::cli
