#include "commands/threads/args_placement.h"

#include "cli/grammar/reading.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {

void declare_thread_delete(Fields<ThreadDeleteArgs>& f) {
    f.positional(&ThreadDeleteArgs::id, "id").required();
    f.flag(&ThreadDeleteArgs::force, "force").short_name('f');
    f.flag(&ThreadDeleteArgs::cascade, "cascade").help("Also delete extracted memories");
    f.flag(&ThreadDeleteArgs::dry_run, "dry_run");
    add_space_options(f);
}

void declare_thread_move(Fields<ThreadMoveArgs>& f) {
    // No thread id at all is a valid command line: `--all-in-space` may select the threads instead.
    f.positional(&ThreadMoveArgs::id, "id").one_or_more().help("Thread ID(s) to move");
    add_bulk_move_options(f, "thread", "exclude_thread_ids", &ThreadMoveArgs::exclude_thread_ids);
}

}  // namespace tolv::cli
