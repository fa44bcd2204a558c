/*
 * Builds the root command from the list of families and turns argv into a `CommandLine`. The
 * parser matches the words first; the global options, the command path and the chosen family are
 * then read from its matches. Errors thrown while reading are rendered against a root built again
 * from the same families, so they come back in the same form as the parser's own.
 */
#include "cli/root.h"

#include "cli/grammar/reading.h"
#include "core/version.h"

namespace tolv::cli {
namespace {

Command family_entry(const Family& family) {
    Command command{std::string(family.name)};
    if (family.declare != nullptr) {
        command.declare_later(family.declare);
    }
    // With both rules set, the family's bare name shows its help, while the name followed only by
    // options gets the missing subcommand error.
    if (family.need == SubcommandNeed::Required) {
        command.subcommand_required().arg_required_else_help();
    }
    command.about(std::string(family.about));
    if (!family.long_about.empty()) {
        command.long_about(std::string(family.long_about));
    }
    for (auto alias : family.hidden_aliases) {
        command.hidden_alias(std::string(alias));
    }
    return command;
}

void collect_path(const ArgMatches& matches, std::vector<std::string>& path) {
    const ArgMatches* level = &matches;
    // The name is checked before it is dereferenced, and the walk ends at the first level with no
    // subcommand, leaving `path` empty if that is the top.
    while (level != nullptr && level->subcommand_name() != nullptr) {
        path.push_back(*level->subcommand_name());
        level = level->subcommand_matches();
    }
}

}  // namespace

Command root_command(Families families) {
    Command root{"tolv"};
    // "api" is the id that `parse_command_line` reads the value by; the spelling typed first in
    // the help is the long name.
    root.arg(Arg::option("api")
                 .value_name("URL")
                 .long_name("api-url")
                 .visible_alias("api")
                 .global()
                 .help("Override the API base URL (highest precedence over env/config). --api-url matches the "
                       "option name of the earlier client; --api remains as an alias."));
    root.arg(Arg::flag("json").long_name("json").short_name('j').global().help(
        "Emit raw JSON instead of human-readable output"));
    for (const Family* family : families) {
        root.subcommand(family_entry(*family));
    }
    root.subcommand_required().arg_required_else_help();
    root.about("Vantorel Orvane CLI (C++ client). Talks to the Orvane REST backend.");
    root.version(std::string(program_version()));
    return root;
}

std::variant<CommandLine, ParseError> parse_command_line(Families families, const std::vector<std::string>& argv) {
    std::variant<ArgMatches, ParseError> outcome = parse(root_command(families), argv);
    if (auto* error = std::get_if<ParseError>(&outcome)) {
        return std::move(*error);
    }
    ArgMatches& matches = std::get<ArgMatches>(outcome);
    try {
        CommandLine line;
        line.api = matches.get_text("api");
        line.json = required_flag(matches, "json");
        // Walks the whole tree before the family's matches are moved into `line`.
        collect_path(matches, line.command_path);
        auto [name, family_matches] = required_subcommand(matches);
        for (const Family* family : families) {
            // `line.family` points at the caller's own object, which must outlive the returned
            // `CommandLine`.
            if (family->name == name) {
                line.family = family;
                line.matches = std::move(family_matches);
                return line;
            }
        }
        throw_unrecognized_subcommand(name);
    } catch (const ReadError& error) {
        return render_read_error(families, argv, error);
    }
}

ParseError render_read_error(Families families, const std::vector<std::string>& argv, const ReadError& error) {
    // Built anew because `parse_command_line` handed its root to `parse` as a temporary.
    Command root = root_command(families);
    const std::string program = program_name_of(argv, root.name());
    return render_error(root, program, error.kind, error.message);
}

}  // namespace tolv::cli
