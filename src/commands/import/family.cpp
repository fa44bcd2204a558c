// The `import` family: a backup made by `export` back into the store.
#include "cli/family.h"
#include "commands/import/args.h"
#include "commands/import/import_data.h"

namespace tolv {

extern const cli::Family import_family;
const cli::Family import_family{"import",
                                {},
                                "Import data from folder/zip (experimental)",
                                "",
                                cli::SubcommandNeed::None,
                                cli::import_augment,
                                cli::Road::Client,
                                cli::read_and_run<import_data>};

}  // namespace tolv
