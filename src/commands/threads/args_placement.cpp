#include "commands/threads/args_placement.h"

#include "cli/grammar/reading.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {

void declare_thread_delete(Command& command) {
    command.group("ThreadDeleteArgs", {"id", "force", "cascade", "dry_run", "space", "space_id"});
    command.arg(Arg::positional("id").required());
    command.arg(Arg::flag("force").long_name("force").short_name('f'));
    command.arg(Arg::flag("cascade").long_name("cascade").help("Also delete extracted memories"));
    command.arg(Arg::flag("dry_run").long_name("dry-run"));
    add_space_options(command);
}

void declare_thread_move(Command& command) {
    command.group("ThreadMoveArgs", {"id", "target_space", "target_space_id", "all_in_space", "all_in_space_id",
                                     "exclude_thread_ids", "force", "dry_run", "space", "space_id"});
    // No thread id at all is a valid command line: `--all-in-space` may select the threads instead.
    command.arg(Arg::positional("id").one_or_more().help("Thread ID(s) to move"));
    add_bulk_move_options(command, "thread", "exclude_thread_ids");
}

ThreadDeleteArgs read_thread_delete(const ArgMatches& matches) {
    ThreadDeleteArgs args;
    args.id = required_text(matches, "id");
    args.force = required_flag(matches, "force");
    args.cascade = required_flag(matches, "cascade");
    args.dry_run = required_flag(matches, "dry_run");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

ThreadMoveArgs read_thread_move(const ArgMatches& matches) {
    ThreadMoveArgs args;
    args.id = matches.get_texts("id");
    args.target_space = matches.get_text("target_space");
    args.target_space_id = matches.get_text("target_space_id");
    args.all_in_space = matches.get_text("all_in_space");
    args.all_in_space_id = matches.get_text("all_in_space_id");
    args.exclude_thread_ids = matches.get_texts("exclude_thread_ids");
    args.force = required_flag(matches, "force");
    args.dry_run = required_flag(matches, "dry_run");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

}  // namespace tolv::cli
