/*
 * Builds the root command from the top-level table and turns argv into a Cli record. The same
 * table drives both directions: each entry's augment declares a command, and its read function
 * converts that command's matches. Parser errors are returned as they come, while a ReadError
 * thrown during reading is caught here and rendered, so both failures reach the caller as a
 * ParseError.
 */
#include "cli/grammar/root.h"

#include "cli/grammar/reading.h"
#include "cli/grammar/top_level.h"

namespace tolv::cli {
namespace {

// Keeps what follows the last slash: "/usr/bin/tolv" gives "tolv". An empty argv, or a path ending
// in a slash, falls back to "tolv".
std::string program_name_of(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        return "tolv";
    }
    const std::string& path = argv.front();
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? "tolv" : name;
}

Command top_level_declaration(const TopLevelCommand& entry) {
    Command command{std::string(entry.name)};
    if (entry.augment != nullptr) {
        entry.augment(command);
    }
    if (entry.need == SubcommandNeed::Required) {
        command.subcommand_required().arg_required_else_help();
    }
    command.about(std::string(entry.about));
    if (!entry.long_about.empty()) {
        command.long_about(std::string(entry.long_about));
    }
    for (auto alias : entry.hidden_aliases) {
        command.hidden_alias(std::string(alias));
    }
    return command;
}

// Walks down the nested matches, outermost first, without consuming them: `skills eval-case add`
// yields "skills", "eval-case", "add".
void collect_path(const ArgMatches& matches, std::vector<std::string>& path) {
    const ArgMatches* level = &matches;
    while (level != nullptr && level->subcommand_name() != nullptr) {
        path.push_back(*level->subcommand_name());
        level = level->subcommand_matches();
    }
}

}  // namespace

Command cli_command() {
    Command root{"tolv"};
    root.group("Cli", {"api", "json"});
    root.arg(Arg::option("api")
                 .value_name("URL")
                 .long_name("api-url")
                 .visible_alias("api")
                 .global()
                 .help("Override the API base URL (highest precedence over env/config). --api-url matches the "
                       "option name of the earlier client; --api remains as an alias."));
    root.arg(Arg::flag("json").long_name("json").short_name('j').global().help(
        "Emit raw JSON instead of human-readable output"));
    for (const auto& entry : top_level_commands()) {
        root.subcommand(top_level_declaration(entry));
    }
    root.subcommand_required().arg_required_else_help();
    root.about("Vantorel Orvane CLI (C++ client). Talks to the Orvane REST backend.");
    root.version(program_version);
    return root;
}

std::variant<Cli, ParseError> cli_try_parse(const std::vector<std::string>& argv) {
    std::variant<ArgMatches, ParseError> outcome = parse(cli_command(), argv);
    if (auto* error = std::get_if<ParseError>(&outcome)) {
        return std::move(*error);
    }
    ArgMatches& matches = std::get<ArgMatches>(outcome);
    try {
        // Status only fills the command slot until the chosen entry's reader replaces it.
        Cli cli{matches.get_text("api"), false, Status{}, {}};
        if (!matches.contains("json")) {
            throw_missing_argument("json");
        }
        cli.json = matches.get_flag("json");
        // Must run before take_subcommand, which moves the nested matches out and would leave no
        // path to walk.
        collect_path(matches, cli.command_path);
        auto chosen = matches.take_subcommand();
        if (!chosen) {
            throw_missing_subcommand();
        }
        auto& [name, sub_matches] = *chosen;
        for (const auto& entry : top_level_commands()) {
            if (entry.name == name) {
                cli.command = entry.read(sub_matches);
                return cli;
            }
        }
        // Reached when the matched name has no entry in the table.
        throw_unrecognized_subcommand(name);
    } catch (const ReadError& error) {
        // The tree is built again because the first one was a temporary passed to parse.
        return render_error(cli_command(), program_name_of(argv), error.kind, error.message);
    }
}

}  // namespace tolv::cli
