// The `--space` / `--space-id` pair that commands working in one Space carry. The two are independent
// here: the handler refuses them together when it resolves the Space.
#pragma once

#include <string>

#include "cli/grammar/fields.h"
#include "cli/parser/parser.h"

namespace tolv::cli {

inline constexpr const char* space_resolved_help = "Space name or alias, resolved once to an exact stored ID";

// `--space <SPACE>`; an empty help text declares none.
Arg space_option(std::string help = {});
// `--space-id <SPACE_ID>`; an empty help text declares none.
Arg space_id_option(std::string help = {});

// The arguments of a bulk move, one by one.
Arg target_space_option();
Arg target_space_id_option();
Arg all_in_space_option(const std::string& noun);
Arg all_in_space_id_option(const std::string& noun);
Arg exclude_option(const std::string& noun, std::string exclude_id);

// Both, `--space` first, bound to the record's fields of those names.
template <class R>
void add_space_options(Fields<R>& f, std::string space_help = {}, std::string space_id_help = {}) {
    f.arg(&R::space, space_option(std::move(space_help)));
    f.arg(&R::space_id, space_id_option(std::move(space_id_help)));
}

// The options of a bulk move into another Space, after the command's own id positional:
// `--to-space` / `--to-space-id` (one of them required), `--all-in-space` / `--all-in-space-id`,
// `--exclude` (repeatable, read under `exclude_id` into `exclude`), `--force`/`-f`, `--dry-run`, and
// the source `--space` / `--space-id`. `noun` names what moves in the help texts ("memory", "thread").
template <class R>
void add_bulk_move_options(Fields<R>& f, const std::string& noun, const std::string& exclude_id,
                           std::vector<std::string> R::*exclude) {
    f.arg(&R::target_space, target_space_option());
    f.arg(&R::target_space_id, target_space_id_option());
    f.arg(&R::all_in_space, all_in_space_option(noun));
    f.arg(&R::all_in_space_id, all_in_space_id_option(noun));
    f.arg(exclude, exclude_option(noun, exclude_id));
    f.flag(&R::force, "force").short_name('f');
    f.flag(&R::dry_run, "dry_run");
    add_space_options(f, "Source Space name or alias, resolved once to an exact stored ID");
}

}  // namespace tolv::cli
