// Grammar of `config access` (LAN access of the server) and `config settings` (its graph
// processing settings): each shows without a verb, or sets one key.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "cli/parser/parser.h"

namespace tolv::cli {

struct AccessSetArgs {
    std::string key;  // "bindBackendAllInterfaces" or "ipAllowlist"
    std::string value;

    bool operator==(const AccessSetArgs&) const = default;
};

struct AccessCommand {
    struct Show {
        bool operator==(const Show&) const = default;
    };
    struct Set {
        AccessSetArgs args;
        bool operator==(const Set&) const = default;
    };
    struct ClearAllowlist {
        bool operator==(const ClearAllowlist&) const = default;
    };

    std::variant<Show, Set, ClearAllowlist> value;

    bool operator==(const AccessCommand&) const = default;
};

struct SettingsSetArgs {
    std::string key;  // e.g. briefingHour
    std::string value;

    bool operator==(const SettingsSetArgs&) const = default;
};

struct SettingsCommand {
    struct Show {
        bool operator==(const Show&) const = default;
    };
    struct Set {
        SettingsSetArgs args;
        bool operator==(const Set&) const = default;
    };

    std::variant<Show, Set> value;

    bool operator==(const SettingsCommand&) const = default;
};

// The `config access` command with its group and the verbs show, set and clear-allowlist.
Command access_declaration();
bool access_has_subcommand(std::string_view name);
// Reads the chosen verb of `config access`; raises ReadError (cli/grammar/reading.h).
AccessCommand access_from_arg_matches(ArgMatches& matches);

// The `config settings` command with its group and the verbs show and set.
Command settings_declaration();
bool settings_has_subcommand(std::string_view name);
// Reads the chosen verb of `config settings`; raises ReadError (cli/grammar/reading.h).
SettingsCommand settings_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
