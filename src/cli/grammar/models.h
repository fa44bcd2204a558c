// Grammar of `models`: the subcommands status, download and reindex, and the reader of its record.
#pragma once

#include <optional>
#include <string_view>
#include <variant>

#include "cli/parser/parser.h"

namespace tolv::cli {

struct ModelsStatusArgs {
    bool verify = false;
    bool force_refresh = false;

    bool operator==(const ModelsStatusArgs&) const = default;
};

struct ModelsDownloadArgs {
    bool force = false;

    bool operator==(const ModelsDownloadArgs&) const = default;
};

struct ModelsCommand {
    struct Status {
        ModelsStatusArgs args;
        bool operator==(const Status&) const = default;
    };
    struct Download {
        ModelsDownloadArgs args;
        bool operator==(const Download&) const = default;
    };
    struct Reindex {
        bool operator==(const Reindex&) const = default;
    };

    std::variant<Status, Download, Reindex> value;

    bool operator==(const ModelsCommand&) const = default;
};

struct Models {
    // Absent: the status view with both of its flags off.
    std::optional<ModelsCommand> command;

    bool operator==(const Models&) const = default;
};

// Adds the "Models" group and the subcommands status, download and reindex.
void models_augment(Command& command);
// Whether `name` is one of the subcommands of `models`.
bool models_has_subcommand(std::string_view name);
// Reads `Models` with its optional subcommand; raises ReadError (cli/grammar/reading.h).
Models models_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
