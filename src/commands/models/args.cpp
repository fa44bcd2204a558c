#include "commands/models/args.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void models_status_augment(Command& command) {
    command.group("ModelsStatusArgs", {"verify", "force_refresh"});
    command.arg(Arg::flag("verify").long_name("verify").help("Run full runtime verification checks"));
    command.arg(Arg::flag("force_refresh").long_name("force-refresh").help("Bypass cached verification result"));
}

void models_download_augment(Command& command) {
    command.group("ModelsDownloadArgs", {"force"});
    command.arg(Arg::flag("force").long_name("force").short_name('f').help("Force reinstall"));
}

ModelsStatusArgs models_status_args_from_arg_matches(const ArgMatches& matches) {
    return {required_flag(matches, "verify"), required_flag(matches, "force_refresh")};
}

ModelsDownloadArgs models_download_args_from_arg_matches(const ArgMatches& matches) {
    return {required_flag(matches, "force")};
}

}  // namespace tolv::cli
