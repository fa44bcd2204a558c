// Grammar of `config provider`: the language-model providers of the server and the provider and
// model that serve each purpose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "cli/parser/parser.h"

namespace tolv::cli {

struct ProviderSetArgs {
    std::string provider;
    std::optional<std::string> api_key;
    std::optional<std::string> model;
    std::optional<std::string> api_base;
    std::optional<std::string> api_format;       // any text; the handler knows the formats
    std::optional<std::int64_t> context_window;  // unbounded: zero and negatives reach the handler

    bool operator==(const ProviderSetArgs&) const = default;
};

struct ProviderActivateArgs {
    std::string provider;

    bool operator==(const ProviderActivateArgs&) const = default;
};

struct ProviderRemoveArgs {
    std::string provider;
    bool force = false;

    bool operator==(const ProviderRemoveArgs&) const = default;
};

// `config provider purpose set`. Which options fit which purpose is the handler's check.
struct PurposeSetArgs {
    std::string purpose;  // "default", "background", "agents", "ai_now" or "embedding"
    std::optional<std::string> provider;
    std::optional<std::string> model;
    bool inherit = false;
    std::optional<std::int64_t> dimension;

    bool operator==(const PurposeSetArgs&) const = default;
};

struct ProviderCommand {
    struct List {
        bool operator==(const List&) const = default;
    };
    struct Set {
        ProviderSetArgs args;
        bool operator==(const Set&) const = default;
    };
    struct Test {
        bool operator==(const Test&) const = default;
    };
    struct Activate {
        ProviderActivateArgs args;
        bool operator==(const Activate&) const = default;
    };
    struct Remove {
        ProviderRemoveArgs args;
        bool operator==(const Remove&) const = default;
    };
    // `purpose` alone is complete: it shows the provider list.
    struct Purpose {
        std::optional<PurposeSetArgs> set;
        bool operator==(const Purpose&) const = default;
    };

    std::variant<List, Set, Test, Activate, Remove, Purpose> value;

    bool operator==(const ProviderCommand&) const = default;
};

// Adds list, set, test, activate, remove and purpose (with its `set`) to `config provider`; sets
// nothing on `provider` itself.
void provider_augment_subcommands(Command& command);
// Reads the chosen verb of `config provider`; raises ReadError (cli/grammar/reading.h).
ProviderCommand provider_from_arg_matches(ArgMatches& matches);
// Reads the `set` verb under `config provider purpose`; raises ReadError.
PurposeSetArgs purpose_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
