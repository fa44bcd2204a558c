// Grammar of `config client`: this machine's stored URL and API key (show, set, clear).
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "cli/parser/parser.h"

namespace tolv::cli {

// Either the KEY VALUE pair or the options; which of them counts is the handler's decision.
struct ClientSetArgs {
    std::optional<std::string> key;  // "url" or "api-key"
    std::optional<std::string> value;
    std::optional<std::string> url;
    std::optional<std::string> api_key;

    bool operator==(const ClientSetArgs&) const = default;
};

struct ClientClearArgs {
    std::string key = "all";  // "url", "api-key" or "all"

    bool operator==(const ClientClearArgs&) const = default;
};

struct ClientCommand {
    struct Show {
        bool operator==(const Show&) const = default;
    };
    struct Set {
        ClientSetArgs args;
        bool operator==(const Set&) const = default;
    };
    struct Clear {
        ClientClearArgs args;
        bool operator==(const Clear&) const = default;
    };

    std::variant<Show, Set, Clear> value;

    bool operator==(const ClientCommand&) const = default;
};

// The `config client` command with its group and the verbs show, set and clear.
Command client_declaration();
// Whether `name` is one of the verbs of `config client`.
bool client_has_subcommand(std::string_view name);
// Reads the chosen verb of `config client`; raises ReadError (cli/grammar/reading.h).
ClientCommand client_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
