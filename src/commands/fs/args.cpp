// The arguments of the nine `fs` verbs, each bound to its record's field.
#include "commands/fs/args.h"

namespace tolv::cli {

void declare_fs_capabilities(Command& command) {
    command.hidden_alias("caps");
}

}  // namespace tolv::cli
