/*
 * Builds the `config client` command tree and turns its parse result into a ClientCommand.
 * client_declaration registers the verbs, and client_from_arg_matches later reads the same verbs
 * and argument ids back, so a name changed on one side has to change on the other. No state is
 * kept between the two steps.
 */
#include "cli/grammar/config/client_verbs.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {
namespace {

Command set_command() {
    Command command{"set"};
    // The ids use an underscore where the typed option has a hyphen: `--api-key` is stored, and
    // later read, as `api_key`.
    command.group("ClientSetArgs", {"key", "value", "url", "api_key"});
    command.arg(Arg::positional("key").value_name("KEY").help("Setting key: url or api-key"));
    command.arg(Arg::positional("value").value_name("VALUE").help("Value for the setting key"));
    command.arg(Arg::option("url").long_name("url").value_name("URL"));
    command.arg(Arg::option("api_key").long_name("api-key").value_name("API_KEY"));
    command.about("Update client URL / API key settings");
    return command;
}

Command clear_command() {
    Command command{"clear"};
    command.group("ClientClearArgs", {"key"});
    // With the default, a bare `clear` reads back as key "all", which is why the reader can demand
    // the key.
    command.arg(Arg::positional("key").value_name("KEY").default_value("all").help(
        "Setting key: url, api-key, or all (default)"));
    command.about("Clear stored client URL / API key settings");
    return command;
}

}  // namespace

Command client_declaration() {
    Command command{"client"};
    command.group("Client", {});
    command.subcommand(Command{"show"}.about("Show client URL / API key settings (default)"));
    command.subcommand(set_command());
    command.subcommand(clear_command());
    command.about("Client connection settings for this machine (show/set/clear)");
    return command;
}

// The list repeats the verbs declared above and must grow with them.
bool client_has_subcommand(std::string_view name) {
    return name == "show" || name == "set" || name == "clear";
}

ClientCommand client_from_arg_matches(ArgMatches& matches) {
    auto [name, sub] = required_subcommand(matches);
    if (name == "show") {
        return {ClientCommand::Show{}};
    }
    if (name == "set") {
        ClientSetArgs args;
        args.key = sub.get_text("key");
        args.value = sub.get_text("value");
        args.url = sub.get_text("url");
        args.api_key = sub.get_text("api_key");
        return {ClientCommand::Set{std::move(args)}};
    }
    if (name == "clear") {
        return {ClientCommand::Clear{{required_text(sub, "key")}}};
    }
    throw_unrecognized_subcommand(name);
}

}  // namespace tolv::cli
