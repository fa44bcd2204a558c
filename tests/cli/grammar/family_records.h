// Transitional: the records of every family as one variant, for grammar tests not yet moved to their
// family's folder. Each family that moves takes its lines out of here.
#pragma once

#include "cli/grammar/grammar_test_support.h"
#include "cli/grammar/config.h"
#include "cli/grammar/connect.h"
#include "cli/grammar/key.h"
#include "cli/grammar/plugins.h"
#include "cli/grammar/reading.h"
#include "cli/grammar/serve.h"
#include "cli/grammar/threads.h"
#include "cli/grammar/tui.h"

namespace tolv::cli {

// Commands without arguments.
struct Status {};
struct Stats {};
struct Doctor {};

using Commands = std::variant<Threads, Status, Stats, KeyArgs, ConfigCommand, ConnectArgs, Doctor, Plugins, Tui,
                              Serve>;

// A parsed command line with the chosen family's record read.
struct Cli {
    std::optional<std::string> api;
    bool json = false;
    Commands command;
    std::vector<std::string> command_path;
};

}  // namespace tolv::cli

namespace tolv::cli::grammar_test {

namespace detail {

template <class Record, Record (*Reader)(ArgMatches&)>
Commands read_with(ArgMatches& matches) {
    return Commands{std::in_place_type<Record>, Reader(matches)};
}

template <class Record>
Commands read_nothing(ArgMatches&) {
    return Commands{std::in_place_type<Record>};
}

struct FamilyReader {
    std::string_view family;
    Commands (*read)(ArgMatches&);
};

// The reader of each family's record that has not moved to its family's folder yet.
inline const FamilyReader readers[] = {
    {"threads", read_with<Threads, threads_from_arg_matches>},
    {"status", read_nothing<Status>},
    {"stats", read_nothing<Stats>},
    {"key", read_with<KeyArgs, key_from_arg_matches>},
    {"config", read_with<ConfigCommand, config_from_arg_matches>},
    {"connect", read_with<ConnectArgs, connect_from_arg_matches>},
    {"doctor", read_nothing<Doctor>},
    {"plugins", read_with<Plugins, plugins_from_arg_matches>},
    {"tui", read_with<Tui, tui_from_arg_matches>},
    {"serve", read_with<Serve, serve_from_arg_matches>},
};

}  // namespace detail

inline std::variant<Cli, ParseError> parse_args(const Argv& args) {
    Argv argv{"tolv"};
    argv.insert(argv.end(), args.begin(), args.end());
    const Families families = tolv::all_families();
    auto outcome = parse_command_line(families, argv);
    if (auto* error = std::get_if<ParseError>(&outcome)) {
        return std::move(*error);
    }
    CommandLine& line = std::get<CommandLine>(outcome);
    try {
        for (const auto& reader : detail::readers) {
            if (reader.family == line.family->name) {
                return Cli{line.api, line.json, reader.read(line.matches), line.command_path};
            }
        }
        ADD_FAILURE() << "no reader for " << line.family->name;
        return Cli{};
    } catch (const ReadError& error) {
        return render_read_error(families, argv, error);
    }
}

// The whole parse result (global options, command path, command); a parse failure fails the test and
// yields nothing.
inline std::optional<Cli> parse_cli(const Argv& args) {
    auto outcome = parse_args(args);
    if (const auto* error = std::get_if<ParseError>(&outcome)) {
        ADD_FAILURE() << shown(args) << " did not parse:\n" << error->message;
        return std::nullopt;
    }
    return std::move(std::get<Cli>(outcome));
}

// The record of the chosen top-level command; a parse failure or another command fails the test and
// yields a default record.
template <class Record>
Record parse_record(const Argv& args) {
    auto cli = parse_cli(args);
    if (!cli) {
        return Record{};
    }
    if (auto* record = std::get_if<Record>(&cli->command)) {
        return std::move(*record);
    }
    ADD_FAILURE() << shown(args) << " parsed to another command";
    return Record{};
}

}  // namespace tolv::cli::grammar_test
