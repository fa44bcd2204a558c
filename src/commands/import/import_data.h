// `import`: a backup made by `export` back into the store, or a chat application's conversation export
// handed to the bulk conversation import.
#pragma once

#include "commands/import/args.h"

namespace tolv {

class Context;

void import_data(const cli::ImportArgs& args, Context& context);

}  // namespace tolv
