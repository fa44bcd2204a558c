// `export` and `import` of the whole store.
#include "commands/data_transfer/data_transfer.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/routes.h"

namespace tolv {

// Throws `std::bad_variant_access` if the command holds anything but `ExportArgs`.
void route_export(cli::Commands& command, DispatchContext& context) {
    export_data(std::get<cli::ExportArgs>(command), context.client(), context.json, context.io);
}

// Mirrors `route_export`: same client, JSON flag and streams, with `ImportArgs` as the alternative
// expected.
void route_import(cli::Commands& command, DispatchContext& context) {
    import_data(std::get<cli::ImportArgs>(command), context.client(), context.json, context.io);
}

}  // namespace tolv
