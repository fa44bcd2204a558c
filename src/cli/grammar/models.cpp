/*
 * Declares the subcommands of `models` and reads the chosen one into a variant. models_augment
 * sets up the command before parsing; afterwards models_from_arg_matches takes the subcommand out
 * and read_command builds the matching alternative. With no subcommand the record's command stays
 * empty.
 */
#include "cli/grammar/models.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {
namespace {

Command status_command() {
    Command command{"status"};
    command.group("ModelsStatusArgs", {"verify", "force_refresh"});
    command.arg(Arg::flag("verify").long_name("verify").help("Run full runtime verification checks"));
    command.arg(Arg::flag("force_refresh").long_name("force-refresh").help("Bypass cached verification result"));
    command.about("Show model status (default)");
    return command;
}

Command download_command() {
    Command command{"download"};
    command.group("ModelsDownloadArgs", {"force"});
    command.arg(Arg::flag("force").long_name("force").short_name('f').help("Force reinstall"));
    command.about("Download the embedding model");
    return command;
}

ModelsCommand read_command(const std::string& name, const ArgMatches& matches) {
    if (name == "status") {
        // The inner braces fill ModelsStatusArgs by position. Both fields are bool, so swapping
        // the two reads would still compile and exchange the flags.
        return {ModelsCommand::Status{{required_flag(matches, "verify"), required_flag(matches, "force_refresh")}}};
    }
    if (name == "download") {
        return {ModelsCommand::Download{{required_flag(matches, "force")}}};
    }
    if (name == "reindex") {
        // Reindex declares no arguments, hence nothing is read from the matches.
        return {ModelsCommand::Reindex{}};
    }
    throw_unrecognized_subcommand(name);
}

}  // namespace

void models_augment(Command& command) {
    command.group("Models", {});
    command.subcommand(status_command());
    command.subcommand(download_command());
    command.subcommand(Command{"reindex"}.about("Rebuild the search index"));
}

// Keep these names in step with models_augment and the branches of read_command; a name accepted
// here without a branch there ends in the throw.
bool models_has_subcommand(std::string_view name) {
    return name == "status" || name == "download" || name == "reindex";
}

Models models_from_arg_matches(ArgMatches& matches) {
    Models models;
    if (auto sub = take_known_subcommand(matches, models_has_subcommand)) {
        models.command = read_command(sub->first, sub->second);
    }
    return models;
}

}  // namespace tolv::cli
