// The `import` family: a backup made by `export` back into the store.
#include "cli/family.h"

#include "commands/import/args.h"
#include "commands/import/import_data.h"

namespace tolv {

extern const cli::Family import_family;
const cli::Family import_family{
    .name = "import",
    .about = "Import data from folder/zip (experimental)",
    .need = cli::SubcommandNeed::None,
    .declare = cli::declare_record<cli::ImportArgs>,
    .road = cli::Road::Client,
    .run = cli::read_and_run<import_data>,
};

}  // namespace tolv
