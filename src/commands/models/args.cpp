/*
 * Binds the flags of the status and download verbs to their records' members. The records' own
 * declare functions repeat these flags, so a change belongs in both places.
 */
#include "commands/models/args.h"

#include "cli/grammar/fields.h"

namespace tolv::cli {

void models_status_augment(Command& command) {
    Fields<ModelsStatusArgs> f{command};
    f.flag(&ModelsStatusArgs::verify, "verify").help("Run full runtime verification checks");
    f.flag(&ModelsStatusArgs::force_refresh, "force_refresh").help("Bypass cached verification result");
}

void models_download_augment(Command& command) {
    Fields<ModelsDownloadArgs> f{command};
    f.flag(&ModelsDownloadArgs::force, "force").short_name('f').help("Force reinstall");
}

}  // namespace tolv::cli
