/*
 * Declares the arguments of `memories show`, `list` and `update`, and reads each parsed command
 * into its own record. Every augment function has a reader that uses the same ids, and the augment
 * call has to come before parsing. Values without a default are read as optionals, which is how
 * the update record tells an omitted property from one that was set.
 */
#include "cli/grammar/memories/show_list_update.h"

#include "cli/grammar/defaults.h"
#include "cli/grammar/reading.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {

void mem_show_augment(Command& show) {
    show.group("MemShowArgs", {"id", "space", "space_id"});
    show.arg(Arg::positional("id").required().help("Memory id"));
    add_space_options(show, space_resolved_help, "Space id override");
}

void mem_list_augment(Command& list) {
    list.group("MemListArgs");
    // The bounds are 1 and 2^32 - 1. The upper one matters to the cast in required_u32, where
    // 4294967296 would wrap to 0.
    list.arg(Arg::option("limit")
                 .long_name("limit")
                 .short_name('n')
                 .u32()
                 .range(1, 4294967295LL)
                 .default_value(default_text(DefaultSlot::MemoriesListLimit)));
    list.arg(Arg::option("importance_min").long_name("importance-min").f64());
    list.arg(Arg::option("unit_type").long_name("unit-type"));
    memory_label_args_augment(list);
    add_space_options(list, space_resolved_help);
}

// Apart from the id, the options declared directly here are neither required nor given defaults:
// `update M1 --title X` sets id and title and leaves content, importance and unit_type empty.
void mem_update_augment(Command& update) {
    update.group("MemUpdateArgs");
    update.arg(Arg::positional("id").required().help("Memory id"));
    update.arg(Arg::option("title").long_name("title").short_name('t'));
    update.arg(Arg::option("content").long_name("content").short_name('c'));
    update.arg(Arg::option("importance").long_name("importance").short_name('i').f64());
    update.arg(Arg::option("unit_type").long_name("unit-type"));
    memory_label_args_augment(update);
    add_space_options(update, space_resolved_help);
}

MemShowArgs mem_show_args_from_arg_matches(const ArgMatches& matches) {
    MemShowArgs args;
    args.id = required_text(matches, "id");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

MemListArgs mem_list_args_from_arg_matches(const ArgMatches& matches) {
    MemListArgs args;
    args.limit = required_u32(matches, "limit");
    args.importance_min = matches.get_float("importance_min");
    args.unit_type = matches.get_text("unit_type");
    args.labels = memory_label_args_from_arg_matches(matches);
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

MemUpdateArgs mem_update_args_from_arg_matches(const ArgMatches& matches) {
    MemUpdateArgs args;
    args.id = required_text(matches, "id");
    args.title = matches.get_text("title");
    args.content = matches.get_text("content");
    // An explicit `--importance 0` arrives as an optional holding 0.0, so test for presence and
    // not for a nonzero value.
    args.importance = matches.get_float("importance");
    args.unit_type = matches.get_text("unit_type");
    args.labels = memory_label_args_from_arg_matches(matches);
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

}  // namespace tolv::cli
