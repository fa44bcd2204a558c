// The command families of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/export.h"
#include "cli/grammar/import.h"
#include "commands/data_transfer/data_transfer.h"
#include "core/context.h"

namespace tolv {
namespace {

// Turns the parsed matches into a typed record, then passes on only the client, JSON flag and
// streams, so export_data itself needs no Context.
void export_run(cli::ArgMatches& matches, Context& context) {
    const cli::ExportArgs record = cli::export_from_arg_matches(matches);
    export_data(record, context.client(), context.json(), context.streams());
}

// Takes the same path as export_run, with the import record.
void import_run(cli::ArgMatches& matches, Context& context) {
    const cli::ImportArgs record = cli::import_from_arg_matches(matches);
    import_data(record, context.client(), context.json(), context.streams());
}

}  // namespace

// A namespace-scope const has internal linkage by default; this extern declaration before the
// definition is what lets other source files link to it.
extern const cli::Family export_family;
const cli::Family export_family{"export", {}, "Export data to folder/zip (experimental)", "", cli::SubcommandNeed::None, cli::export_augment, cli::Road::Client, export_run};

// Needed for the same linkage reason as export_family.
extern const cli::Family import_family;
const cli::Family import_family{"import", {}, "Import data from folder/zip (experimental)", "", cli::SubcommandNeed::None, cli::import_augment, cli::Road::Client, import_run};

}  // namespace tolv
