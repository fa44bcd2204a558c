// Moving the whole store out of and back into the server. The server reads and writes the backup
// itself, on its own machine; the commands name the path and the parts of the store to include.
#pragma once

#include "commands/export/args.h"

namespace tolv {

class Context;

void export_data(const cli::ExportArgs& args, Context& context);

}  // namespace tolv
