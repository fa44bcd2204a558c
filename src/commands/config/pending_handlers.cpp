/*
 * Names the command behind each `config` handler and passes that name to handler_not_built, which
 * is all these bodies do. The client and MCP handlers take the streams and the environment, while
 * the provider, access, settings, backup and restore handlers take an ApiClient. Except for
 * config_client_command, which picks its name from the parsed command, they leave their parameters
 * unnamed and unread.
 */
#include "commands/config/config.h"

#include <string>
#include <variant>

#include "commands/pending.h"

namespace tolv {
namespace {

// `config_client_command` serves show, set and get-url.
std::string config_client_path(const cli::ConfigCommand& command) {
    // The variant's active alternative decides; the values inside it are not read.
    if (std::holds_alternative<cli::ConfigCommand::Set>(command.value)) {
        return "config set";
    }
    if (std::holds_alternative<cli::ConfigCommand::GetUrl>(command.value)) {
        return "config get-url";
    }
    // Every alternative other than Set and GetUrl ends here.
    return "config show";
}

}  // namespace

void config_client_command(const cli::ConfigCommand& command, bool, const std::optional<std::string>&, Streams&,
                           const Env&) {
    handler_not_built(config_client_path(command));
}

// Reports the bare family name, whether or not a subcommand was given.
void config_client_update(const std::optional<cli::ClientCommand>&, bool, const std::optional<std::string>&, Streams&,
                          const Env&) {
    handler_not_built("config client");
}

// Shares its name with the handler that takes a Context; the parameter lists differ, so the two
// are separate overloads.
void config_mcp_show(const cli::McpShowArgs&, bool, const std::optional<std::string>&, Streams&, const Env&) {
    handler_not_built("config mcp show");
}

void provider_list(const ApiClient&, bool, Streams&) {
    handler_not_built("config provider list");
}

void provider_set(const cli::ProviderSetArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("config provider set");
}

void provider_test(const ApiClient&, bool, Streams&) {
    handler_not_built("config provider test");
}

void provider_activate(const cli::ProviderActivateArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("config provider activate");
}

void provider_remove(const cli::ProviderRemoveArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("config provider remove");
}

void provider_purpose_set(const cli::PurposeSetArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("config provider purpose set");
}

// One name covers the whole group, as the optional subcommand is not looked at.
void config_access_command(const std::optional<cli::AccessCommand>&, const ApiClient&, bool, Streams&) {
    handler_not_built("config access");
}

void config_settings_command(const std::optional<cli::SettingsCommand>&, const ApiClient&, bool, Streams&) {
    handler_not_built("config settings");
}

void settings_backup(const cli::SettingsBackupArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("config backup");
}

void settings_restore(const cli::SettingsRestoreArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("config restore");
}

}  // namespace tolv
