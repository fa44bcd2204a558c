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

// The options of a bulk move into another Space, after the command's own id positional:
// `--to-space` / `--to-space-id` (one of them required), `--all-in-space` / `--all-in-space-id`,
// `--exclude` (repeatable, read under `exclude_id`), `--force`/`-f`, `--dry-run`, and the source
// `--space` / `--space-id`. `noun` names what moves in the help texts ("memory", "thread").
void add_bulk_move_options(Command& command, const std::string& noun, std::string exclude_id);

}  // namespace tolv::cli
