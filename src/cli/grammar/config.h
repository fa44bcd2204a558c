// Grammar of `config`: the client's own connection settings on this machine (show, set, get-url,
// client, mcp) and the server's configuration (provider, access, settings, backup, restore).
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "cli/grammar/config/client_verbs.h"
#include "cli/grammar/config/provider.h"
#include "cli/grammar/config/server_verbs.h"
#include "cli/parser/parser.h"

namespace tolv::cli {

// Neither option given is the handler's refusal, not the parser's.
struct ConfigSetArgs {
    std::optional<std::string> url;
    std::optional<std::string> api_key;

    bool operator==(const ConfigSetArgs&) const = default;
};

struct McpShowArgs {
    std::string host = "codex";  // the MCP client whose config shape is printed, not a server URL
    std::optional<std::string> app;
    std::optional<std::string> space_id;  // given as --space

    bool operator==(const McpShowArgs&) const = default;
};

struct McpCommand {
    struct Show {
        McpShowArgs args;
        bool operator==(const Show&) const = default;
    };

    std::variant<Show> value;

    bool operator==(const McpCommand&) const = default;
};

struct SettingsBackupArgs {
    std::string path;
    bool overwrite = false;

    bool operator==(const SettingsBackupArgs&) const = default;
};

struct SettingsRestoreArgs {
    std::string path;
    bool force = false;  // false: the server's validation preview only

    bool operator==(const SettingsRestoreArgs&) const = default;
};

struct ConfigCommand {
    struct Show {
        bool operator==(const Show&) const = default;
    };
    struct Set {
        ConfigSetArgs args;
        bool operator==(const Set&) const = default;
    };
    struct GetUrl {
        bool operator==(const GetUrl&) const = default;
    };
    struct Provider {
        ProviderCommand command;
        bool operator==(const Provider&) const = default;
    };
    struct Mcp {
        McpCommand command;
        bool operator==(const Mcp&) const = default;
    };
    // Absent verbs of client, access and settings show the settings, as `show` does.
    struct Client {
        std::optional<ClientCommand> command;
        bool operator==(const Client&) const = default;
    };
    struct Access {
        std::optional<AccessCommand> command;
        bool operator==(const Access&) const = default;
    };
    struct Settings {
        std::optional<SettingsCommand> command;
        bool operator==(const Settings&) const = default;
    };
    struct Backup {
        SettingsBackupArgs args;
        bool operator==(const Backup&) const = default;
    };
    struct Restore {
        SettingsRestoreArgs args;
        bool operator==(const Restore&) const = default;
    };

    std::variant<Show, Set, GetUrl, Provider, Mcp, Client, Access, Settings, Backup, Restore> value;

    bool operator==(const ConfigCommand&) const = default;
};

// Adds the "Config" group and the ten verbs: show, set, get-url, provider, mcp, client, access,
// settings, backup, restore (provider and mcp need a verb of their own).
void config_augment(Command& command);
// Reads the chosen verb; raises ReadError (cli/grammar/reading.h).
ConfigCommand config_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
