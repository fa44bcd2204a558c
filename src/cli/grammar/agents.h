// Grammar of `agents`: the subcommands, their records, and the reader of the family's record.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/parser/parser.h"

namespace tolv::cli {

struct AgentsShowArgs {
    std::string id;

    bool operator==(const AgentsShowArgs&) const = default;
};

// Shared by enroll, set and upsert. An optional field stays absent when its option is not given, so
// `set` can tell a field that was not passed from one passed with a value.
struct AgentsWriteArgs {
    std::string id;
    std::optional<std::string> display_name;
    std::optional<std::string> role;
    std::optional<std::string> default_space;
    std::optional<std::string> source_app;
    std::optional<std::string> host_agent_id;
    std::optional<std::string> description;
    std::optional<std::string> instructions;
    std::vector<std::string> tags;        // every --tag, in command-line order
    std::optional<std::string> tags_csv;  // --tags as typed, not split here

    bool operator==(const AgentsWriteArgs&) const = default;
};

struct AgentsDeleteArgs {
    std::string id;
    bool yes = false;

    bool operator==(const AgentsDeleteArgs&) const = default;
};

struct AgentsExportArgs {
    std::string id;
    std::optional<std::string> out;

    bool operator==(const AgentsExportArgs&) const = default;
};

struct AgentsImportArgs {
    std::string file;
    bool force = false;

    bool operator==(const AgentsImportArgs&) const = default;
};

struct AgentsCommand {
    struct List {
        bool operator==(const List&) const = default;
    };
    struct Show {
        AgentsShowArgs args;
        bool operator==(const Show&) const = default;
    };
    struct Enroll {
        AgentsWriteArgs args;
        bool operator==(const Enroll&) const = default;
    };
    struct Set {
        AgentsWriteArgs args;
        bool operator==(const Set&) const = default;
    };
    // Deprecated create-or-update; hidden from help.
    struct Upsert {
        AgentsWriteArgs args;
        bool operator==(const Upsert&) const = default;
    };
    struct Delete {
        AgentsDeleteArgs args;
        bool operator==(const Delete&) const = default;
    };
    struct Export {
        AgentsExportArgs args;
        bool operator==(const Export&) const = default;
    };
    struct Import {
        AgentsImportArgs args;
        bool operator==(const Import&) const = default;
    };

    std::variant<List, Show, Enroll, Set, Upsert, Delete, Export, Import> value;

    bool operator==(const AgentsCommand&) const = default;
};

struct Agents {
    // Absent: the listing, as `agents list`.
    std::optional<AgentsCommand> command;

    bool operator==(const Agents&) const = default;
};

// Adds the "Agents" group and the eight subcommands.
void agents_augment(Command& command);
// Declares the "AgentsWriteArgs" group and its ten arguments on enroll, set or upsert.
void agents_write_args_augment_args(Command& command);
// Whether `name` is one of the eight subcommands of `agents`.
bool agents_has_subcommand(std::string_view name);
// Reads the matches of enroll, set or upsert; raises ReadError (cli/grammar/reading.h).
AgentsWriteArgs agents_write_args_from_arg_matches(const ArgMatches& matches);
// Reads `Agents` with its optional subcommand; raises ReadError (cli/grammar/reading.h).
Agents agents_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
