/*
 * Both entry points ignore their arguments; each passes its own command name to handler_not_built.
 */
#include "commands/data_transfer/data_transfer.h"

#include "commands/pending.h"

namespace tolv {

void export_data(const cli::ExportArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("export");
}

void import_data(const cli::ImportArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("import");
}

}  // namespace tolv
