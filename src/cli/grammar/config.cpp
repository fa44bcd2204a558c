/*
 * Declares a command with nested groups and reads its match tree into one ConfigCommand
 * alternative. config_from_arg_matches peels off one level, picks the branch by name and hands the
 * inner matches to that branch's reader. Provider and mcp demand a further subcommand, whereas
 * client, access and settings are read as an absent verb when none is chosen. The id that declares
 * an argument is also the one that reads it, so the two have to change together.
 */
#include "cli/grammar/config.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {
namespace {


Command set_command() {
    Command command{"set"};
    command.group("ConfigSetArgs", {"url", "api_key"});
    command.arg(Arg::option("url").long_name("url").value_name("URL").help("New API base URL (http/https)"));
    command.arg(Arg::option("api_key").long_name("api-key").value_name("API_KEY").help("New API key"));
    command.about("Set the API URL (and optionally key)");
    return command;
}

// The verbs come from provider_augment_subcommands and are read back by provider_from_arg_matches.
// A bare `config provider` shows help instead of running a default.
Command provider_command() {
    Command command{"provider"};
    command.group("Provider", {});
    provider_augment_subcommands(command);
    command.subcommand_required().arg_required_else_help();
    command.about("LLM provider configuration (list/set/test/activate/remove)");
    return command;
}

// Built from the inside out: `show` has to be complete before it is moved into `mcp`, as later
// changes to the local would not reach the command.
Command mcp_command() {
    Command show{"show"};
    show.group("McpShowArgs", {"host", "app", "space_id"});
    // Because of the default, `config mcp show` with no options still has a host for required_text
    // in read_mcp.
    show.arg(Arg::option("host")
                 .long_name("host")
                 .value_name("HOST")
                 .default_value("codex")
                 .help("MCP client config shape, not the Orvane server URL")
                 .long_help("MCP client config shape, not the Orvane server URL.\n\nSupported values include codex, "
                            "codebuddy, workbuddy, devin, craft-agent, gemini-cli, google-antigravity, cursor, "
                            "claude-code, claude-desktop, kimi-code, kimi-work, zcode, mimo-code, and omp."));
    show.arg(Arg::option("app").long_name("app").value_name("APP").help(
        "Override the APP header value (defaults to the selected host)"));
    // Typed as --space but stored under `space_id`, the id read_mcp asks for.
    show.arg(Arg::option("space_id")
                 .long_name("space")
                 .value_name("SPACE_ID")
                 .help("Optional Orvane space to send as X-Tolv-Space-Id"));
    show.about("Print MCP config for a client type");

    Command command{"mcp"};
    command.group("Mcp", {});
    command.subcommand(std::move(show));
    command.subcommand_required().arg_required_else_help();
    command.about("Generate MCP config from this machine's client settings");
    return command;
}

Command backup_command() {
    Command command{"backup"};
    command.group("SettingsBackupArgs", {"path", "overwrite"});
    command.arg(Arg::positional("path").value_name("PATH").required().help("Local JSON file to create"));
    command.arg(Arg::flag("overwrite").long_name("overwrite").help("Replace an existing file"));
    command.about("Export portable app and provider settings without credentials");
    return command;
}

Command restore_command() {
    Command command{"restore"};
    command.group("SettingsRestoreArgs", {"path", "force"});
    command.arg(Arg::positional("path").value_name("PATH").required().help("Local settings backup JSON file"));
    // The grammar just records the flag; the choice between preview and restore is left to whoever
    // receives the record.
    command.arg(Arg::flag("force").long_name("force").short_name('f').help(
        "Apply the restore. Without this flag, only a validation preview is shown"));
    command.about("Preview or restore a settings backup");
    return command;
}

// Mcp has a single verb, so a name other than `show` is an error. With no options the record holds
// host "codex" and neither app nor space_id; `--host cursor --space s1` gives host "cursor" and
// space_id "s1".
McpCommand read_mcp(ArgMatches& matches) {
    auto [name, sub] = required_subcommand(matches);
    if (name != "show") {
        throw_unrecognized_subcommand(name);
    }
    McpShowArgs args;
    args.host = required_text(sub, "host");
    args.app = sub.get_text("app");
    args.space_id = sub.get_text("space_id");
    return {McpCommand::Show{std::move(args)}};
}

// The verb of client, access or settings when one of theirs was chosen; none otherwise.
template <class Verb>
std::optional<Verb> optional_verb(ArgMatches& matches, bool (*has_subcommand)(std::string_view),
                                  Verb (*read)(ArgMatches&)) {
    // The name is tested first, so `read` runs just for a name its group knows; no name, or one
    // has_subcommand refuses, gives an empty result. `read` receives this level's matches with the
    // subcommand still in them, not the inner ones.
    const std::string* name = matches.subcommand_name();
    if (name == nullptr || !has_subcommand(*name)) {
        return std::nullopt;
    }
    return read(matches);
}

}  // namespace

void config_augment(Command& command) {
    command.group("Config", {});
    command.subcommand(Command{"show"}.about("Show the effective + stored client connection config"));
    command.subcommand(set_command());
    command.subcommand(Command{"get-url"}.about("Print only the effective API URL"));
    command.subcommand(provider_command());
    command.subcommand(mcp_command());
    // These three arrive as finished commands and are read back through optional_verb.
    command.subcommand(client_declaration());
    command.subcommand(access_declaration());
    command.subcommand(settings_declaration());
    command.subcommand(backup_command());
    command.subcommand(restore_command());
}

// Compares names of this level alone: `config show` matches the first branch, while `config mcp
// show` enters by `mcp` and has its inner `show` checked in read_mcp.
ConfigCommand config_from_arg_matches(ArgMatches& matches) {
    auto [name, sub] = required_subcommand(matches);
    if (name == "show") {
        return {ConfigCommand::Show{}};
    }
    if (name == "set") {
        // Filled by position, URL first and key second. Both are optional texts, so swapping them
        // would still compile. With --api-key alone the URL stays absent.
        return {ConfigCommand::Set{{sub.get_text("url"), sub.get_text("api_key")}}};
    }
    if (name == "get-url") {
        return {ConfigCommand::GetUrl{}};
    }
    if (name == "provider") {
        return {ConfigCommand::Provider{provider_from_arg_matches(sub)}};
    }
    if (name == "mcp") {
        return {ConfigCommand::Mcp{read_mcp(sub)}};
    }
    if (name == "client") {
        // `config client` by itself gives a Client holding an empty optional, not an error; access
        // and settings behave the same way.
        return {ConfigCommand::Client{optional_verb(sub, client_has_subcommand, client_from_arg_matches)}};
    }
    if (name == "access") {
        return {ConfigCommand::Access{optional_verb(sub, access_has_subcommand, access_from_arg_matches)}};
    }
    if (name == "settings") {
        return {ConfigCommand::Settings{optional_verb(sub, settings_has_subcommand, settings_from_arg_matches)}};
    }
    if (name == "backup") {
        SettingsBackupArgs args;
        args.path = required_text(sub, "path");
        args.overwrite = required_flag(sub, "overwrite");
        return {ConfigCommand::Backup{std::move(args)}};
    }
    if (name == "restore") {
        SettingsRestoreArgs args;
        args.path = required_text(sub, "path");
        args.force = required_flag(sub, "force");
        return {ConfigCommand::Restore{std::move(args)}};
    }
    // A subcommand declared in config_augment without a branch above ends here as an error.
    throw_unrecognized_subcommand(name);
}

}  // namespace tolv::cli
