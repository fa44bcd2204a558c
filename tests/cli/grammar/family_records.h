// Transitional: the records of every family as one variant, for grammar tests not yet moved to their
// family's folder. Each family that moves takes its lines out of here.
#pragma once

#include "cli/grammar/agents.h"
#include "cli/grammar/ask.h"
#include "cli/grammar/communities.h"
#include "cli/grammar/context.h"
#include "cli/grammar/entities.h"
#include "cli/grammar/export.h"
#include "cli/grammar/feed.h"
#include "cli/grammar/fs.h"
#include "cli/grammar/grammar_test_support.h"
#include "cli/grammar/graph.h"
#include "cli/grammar/import.h"
#include "cli/grammar/labels.h"
#include "cli/grammar/library.h"
#include "cli/grammar/memories.h"
#include "cli/grammar/models.h"
#include "cli/grammar/ontology.h"
#include "cli/grammar/reading.h"
#include "cli/grammar/resources.h"
#include "cli/grammar/rules.h"
#include "cli/grammar/schedules.h"
#include "cli/grammar/skills.h"
#include "cli/grammar/spaces.h"
#include "cli/grammar/team.h"
#include "cli/grammar/wiki.h"
#include "cli/grammar/working_memory.h"

namespace tolv::cli {

// Commands without arguments.
struct Tasks {};

using Commands = std::variant<Memories, Fs, ResourcesCommand, WorkingMemory, Context, Library, Communities, Wiki, Graph,
                              EntitiesCommand, LabelsCommand, FeedArgs, AskArgs, Spaces, Models, ExportArgs, ImportArgs,
                              Skills, Schedules, Tasks, Agents, Rules, Ontology, TeamCommand>;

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
    {"memories", read_with<Memories, memories_from_arg_matches>},
    {"fs", read_with<Fs, fs_from_arg_matches>},
    {"resources", read_with<ResourcesCommand, resources_from_arg_matches>},
    {"working-memory", read_with<WorkingMemory, working_memory_from_arg_matches>},
    {"context", read_with<Context, context_from_arg_matches>},
    {"library", read_with<Library, library_from_arg_matches>},
    {"communities", read_with<Communities, communities_from_arg_matches>},
    {"wiki", read_with<Wiki, wiki_from_arg_matches>},
    {"graph", read_with<Graph, graph_from_arg_matches>},
    {"entities", read_with<EntitiesCommand, entities_from_arg_matches>},
    {"labels", read_with<LabelsCommand, labels_from_arg_matches>},
    {"feed", read_with<FeedArgs, feed_from_arg_matches>},
    {"ask", read_with<AskArgs, ask_from_arg_matches>},
    {"spaces", read_with<Spaces, spaces_from_arg_matches>},
    {"models", read_with<Models, models_from_arg_matches>},
    {"export", read_with<ExportArgs, export_from_arg_matches>},
    {"import", read_with<ImportArgs, import_from_arg_matches>},
    {"skills", read_with<Skills, skills_from_arg_matches>},
    {"schedules", read_with<Schedules, schedules_from_arg_matches>},
    {"tasks", read_nothing<Tasks>},
    {"agents", read_with<Agents, agents_from_arg_matches>},
    {"rules", read_with<Rules, rules_from_arg_matches>},
    {"ontology", read_with<Ontology, ontology_from_arg_matches>},
    {"team", read_with<TeamCommand, team_from_arg_matches>},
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
