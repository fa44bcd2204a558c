/*
 * Binds the export path, the two export switches and the exclusion flags to `ExportArgs` through a
 * `Fields` wrapper around the command passed in.
 */
#include "commands/export/args.h"

#include "cli/grammar/fields.h"

namespace tolv::cli {

void export_augment(Command& command) {
    Fields<ExportArgs> f{command};
    f.positional(&ExportArgs::path, "path").required().help("Target export directory or .zip path");
    f.flag(&ExportArgs::no_zip, "no_zip").help("Export as folder (no zip)");
    f.flag(&ExportArgs::overwrite, "overwrite").help("Overwrite existing export path");
    add_exclusion_flags(f);
}

}  // namespace tolv::cli
