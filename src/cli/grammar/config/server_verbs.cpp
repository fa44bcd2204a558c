/*
 * Holds the grammar of two sibling commands, `config access` and `config settings`, each with a
 * declaration, a verb test and a reader. Both take their `set` verb from key_value_command, so the
 * two share the ids "key" and "value" and differ only in group name and help texts. The readers
 * return separate command types, each holding the chosen verb as a variant.
 */
#include "cli/grammar/config/server_verbs.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {
namespace {

// KEY and VALUE, both required; values are kept as typed.
Command key_value_command(const char* group, const char* key_help, const char* about) {
    // The verb name is fixed to "set". No choices are attached to the key, so the key help is
    // guidance only, and an unknown key passes through the parser as text.
    Command command{"set"};
    command.group(group, {"key", "value"});
    command.arg(Arg::positional("key").value_name("KEY").required().help(key_help));
    command.arg(Arg::positional("value").value_name("VALUE").required().help("New value"));
    command.about(about);
    return command;
}

}  // namespace

Command access_declaration() {
    Command command{"access"};
    command.group("Access", {});
    command.subcommand(Command{"show"}.about("Show LAN bind / allowlist settings (default)"));
    command.subcommand(key_value_command("AccessSetArgs", "Setting key (bindBackendAllInterfaces or ipAllowlist)",
                                         "Update a CLI / server access setting"));
    command.subcommand(Command{"clear-allowlist"}.about("Allow all LAN IPs"));
    command.about("CLI / server LAN access settings (show/set/clear-allowlist)");
    return command;
}

// Spelled with the hyphen, as typed; the same three names appear in the declaration and the
// reader.
bool access_has_subcommand(std::string_view name) {
    return name == "show" || name == "set" || name == "clear-allowlist";
}

AccessCommand access_from_arg_matches(ArgMatches& matches) {
    auto [name, sub] = required_subcommand(matches);
    if (name == "show") {
        return {AccessCommand::Show{}};
    }
    if (name == "set") {
        AccessSetArgs args;
        // Both positionals are declared required, so these fields are plain strings rather than
        // optionals as in `config client set`.
        args.key = required_text(sub, "key");
        args.value = required_text(sub, "value");
        return {AccessCommand::Set{std::move(args)}};
    }
    if (name == "clear-allowlist") {
        return {AccessCommand::ClearAllowlist{}};
    }
    throw_unrecognized_subcommand(name);
}

Command settings_declaration() {
    Command command{"settings"};
    command.group("Settings", {});
    command.subcommand(Command{"show"}.about("Show kdiredava processing settings (default)"));
    command.subcommand(
        key_value_command("SettingsSetArgs", "Setting key (e.g. briefingHour, autoDailyBriefing)", "Update a setting"));
    command.about("Kdiredava processing settings (show/set)");
    return command;
}

// Narrower than the access list: `settings` has no verb that clears anything.
bool settings_has_subcommand(std::string_view name) {
    return name == "show" || name == "set";
}

SettingsCommand settings_from_arg_matches(ArgMatches& matches) {
    auto [name, sub] = required_subcommand(matches);
    if (name == "show") {
        return {SettingsCommand::Show{}};
    }
    if (name == "set") {
        SettingsSetArgs args;
        args.key = required_text(sub, "key");
        args.value = required_text(sub, "value");
        return {SettingsCommand::Set{std::move(args)}};
    }
    // Ends in a throw, so the function needs no return value for an unknown verb.
    throw_unrecognized_subcommand(name);
}

}  // namespace tolv::cli
