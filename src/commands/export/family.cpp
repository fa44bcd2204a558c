// The `export` family: the whole store to a folder or a zip file.
#include "cli/family.h"

#include "commands/export/args.h"
#include "commands/export/store_transfer.h"

namespace tolv {

extern const cli::Family export_family;
const cli::Family export_family{
    .name = "export",
    .about = "Export data to folder/zip (experimental)",
    .need = cli::SubcommandNeed::None,
    .declare = cli::declare_record<cli::ExportArgs>,
    .road = cli::Road::Client,
    .run = cli::read_and_run<export_data>,
};

}  // namespace tolv
