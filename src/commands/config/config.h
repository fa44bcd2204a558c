// Entry points of the `config` handlers. The client's own settings (show, set, get-url, client, mcp
// show) run before any client exists and are handed the --api-url override (as typed, or none) and the
// environment; the server's (provider, access, settings, backup, restore) get the run's client.
#pragma once

#include <optional>
#include <string>

#include "cli/grammar/config.h"

namespace tolv {

class ApiClient;
class Env;
struct Streams;

void config_client_command(const cli::ConfigCommand& command, bool json, const std::optional<std::string>& api_override,
                           Streams& io, const Env& env);
void config_client_update(const std::optional<cli::ClientCommand>& command, bool json,
                          const std::optional<std::string>& api_override, Streams& io, const Env& env);
void config_mcp_show(const cli::McpShowArgs& args, bool json, const std::optional<std::string>& api_override,
                     Streams& io, const Env& env);
void provider_list(const ApiClient& client, bool json, Streams& io);
void provider_set(const cli::ProviderSetArgs& args, const ApiClient& client, bool json, Streams& io);
void provider_test(const ApiClient& client, bool json, Streams& io);
void provider_activate(const cli::ProviderActivateArgs& args, const ApiClient& client, bool json, Streams& io);
void provider_remove(const cli::ProviderRemoveArgs& args, const ApiClient& client, bool json, Streams& io);
void provider_purpose_set(const cli::PurposeSetArgs& args, const ApiClient& client, bool json, Streams& io);
void config_access_command(const std::optional<cli::AccessCommand>& command, const ApiClient& client, bool json,
                           Streams& io);
void config_settings_command(const std::optional<cli::SettingsCommand>& command, const ApiClient& client, bool json,
                             Streams& io);
void settings_backup(const cli::SettingsBackupArgs& args, const ApiClient& client, bool json, Streams& io);
void settings_restore(const cli::SettingsRestoreArgs& args, const ApiClient& client, bool json, Streams& io);

}  // namespace tolv
