#include "app/entry.h"
#include "cli/secret_words.h"
#include "commands/families.h"
#include "core/process/child_process.h"
#include "core/signal_give_back.h"

namespace {

// The program's first code, before the shared libraries' initialisers and every static initialiser of
// its own: a link or key typed on the command line no longer shows in it to other users of the machine,
// the run going on with its own copy; a SIGQUIT ends the run without a core dump, which would copy the
// environment the run was given (the key may be in it) and, once the run has read it, the key from its
// settings; and the run learns how each program it starts ends, whatever its parent did with SIGCHLD.
void before_anything_else(int argc, char** argv, char** /*envp*/) {
    // No core dump first: the hiding copies the secrets.
    tolv::end_quit_without_core_dump();
    tolv::cli::hide_secret_words(argc, argv);
    tolv::collect_children_whatever_inherited();
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const g_before_anything_else)(int, char**, char**) =
    before_anything_else;

}  // namespace

int main(int argc, char** argv) { return tolv::run_main(argc, argv, tolv::all_families()); }
