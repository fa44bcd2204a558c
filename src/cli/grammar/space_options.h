// The `--space` / `--space-id` pair that commands working in one Space carry. The two are independent
// here: the handler refuses them together when it resolves the Space.
#pragma once

#include <string>

#include "cli/grammar/fields.h"
#include "cli/parser/parser.h"

namespace tolv::cli {

inline constexpr const char* space_resolved_help = "Space name or alias, resolved once to an exact stored ID";

// `--space <SPACE>` and `--space-id <SPACE_ID>`; an empty help text declares none.
inline Arg space_option(std::string help = {}) {
    return named_option("space").help(std::move(help));
}
inline Arg space_id_option(std::string help = {}) {
    return named_option("space_id").help(std::move(help));
}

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
                           std::vector<std::string> R::*exclude, std::string force_help = {},
                           std::string dry_run_help = {}) {
    std::string keep_help = noun + " ID to keep when using --all-in-space (repeatable)";
    keep_help[0] = static_cast<char>(keep_help[0] - 'a' + 'A');
    f.option(&R::target_space, "target_space")
        .long_name("to-space")
        .required_unless_present("target_space_id")
        .conflicts_with("target_space_id")
        .help("Target Space name or alias");
    f.option(&R::target_space_id, "target_space_id")
        .long_name("to-space-id")
        .conflicts_with("target_space")
        .help("Exact target Space ID");
    f.option(&R::all_in_space, "all_in_space").help("Move every " + noun + " in this source space");
    f.option(&R::all_in_space_id, "all_in_space_id")
        .conflicts_with("all_in_space")
        .help("Move every " + noun + " in this exact source Space ID");
    f.arg(exclude, Arg::option(exclude_id).long_name("exclude").append().help(std::move(keep_help)));
    f.flag(&R::force, "force").short_name('f').help(std::move(force_help));
    f.flag(&R::dry_run, "dry_run").help(std::move(dry_run_help));
    add_space_options(f, "Source Space name or alias, resolved once to an exact stored ID");
}

}  // namespace tolv::cli
