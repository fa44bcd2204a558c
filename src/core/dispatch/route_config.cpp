// `config`: the client's own settings run before any client exists, so a broken connection setting
// can still be shown and fixed; the server's settings build the run's client first.
#include "commands/config/config.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/overloaded.h"
#include "core/dispatch/routes.h"

namespace tolv {
namespace {

// Takes a client that `route_config` has already built, so nothing here deals with connection
// settings. `std::visit` picks the lambda by the alternative held, and a new verb without a lambda
// here does not compile.
void route_provider(const cli::ProviderCommand& provider, const ApiClient& c, bool j, Streams& io) {
    std::visit(Overloaded{
                   [&](const cli::ProviderCommand::List&) { provider_list(c, j, io); },
                   [&](const cli::ProviderCommand::Set& v) { provider_set(v.args, c, j, io); },
                   [&](const cli::ProviderCommand::Test&) { provider_test(c, j, io); },
                   [&](const cli::ProviderCommand::Activate& v) { provider_activate(v.args, c, j, io); },
                   [&](const cli::ProviderCommand::Remove& v) { provider_remove(v.args, c, j, io); },
                   [&](const cli::ProviderCommand::Purpose& v) {
                       // `purpose` without `set` shows the providers, as `list` does.
                       if (v.set) {
                           // `set` is an optional, so it is dereferenced in this branch only.
                           provider_purpose_set(*v.set, c, j, io);
                       } else {
                           provider_list(c, j, io);
                       }
                   },
               },
               provider.value);
}

}  // namespace

// Splits the verbs over two roads: show, set, get-url, mcp and client get the api override and the
// environment, while provider, access, settings, backup and restore get a client built on the
// spot. `std::get` throws if the command holds another alternative.
void route_config(cli::Commands& command, DispatchContext& context) {
    const auto& config = std::get<cli::ConfigCommand>(command);
    const bool j = context.json;
    Streams& io = context.io;
    const auto& api = context.api_override;
    const Env& env = context.env;
    // The server's verbs build the client only once the client-less verbs are ruled out.
    auto client = [&]() -> const ApiClient& {
        // This has to come before `client()`, since `run_command` builds the client ahead of the
        // route just for commands on the client road. The lambda runs while a handler's arguments
        // are evaluated, so an exception here keeps that handler from being entered.
        context.build_client();
        return context.client();
    };
    std::visit(Overloaded{
                   [&](const cli::ConfigCommand::Show&) { config_client_command(config, j, api, io, env); },
                   [&](const cli::ConfigCommand::Set&) { config_client_command(config, j, api, io, env); },
                   [&](const cli::ConfigCommand::GetUrl&) { config_client_command(config, j, api, io, env); },
                   [&](const cli::ConfigCommand::Provider& v) { route_provider(v.command, client(), j, io); },
                   [&](const cli::ConfigCommand::Mcp& v) {
                       // `std::get` relies on `Show` being the alternative held; another `mcp`
                       // verb would still compile here and throw at run time.
                       config_mcp_show(std::get<cli::McpCommand::Show>(v.command.value).args, j, api, io, env);
                   },
                   [&](const cli::ConfigCommand::Client& v) { config_client_update(v.command, j, api, io, env); },
                   [&](const cli::ConfigCommand::Access& v) { config_access_command(v.command, client(), j, io); },
                   [&](const cli::ConfigCommand::Settings& v) { config_settings_command(v.command, client(), j, io); },
                   [&](const cli::ConfigCommand::Backup& v) { settings_backup(v.args, client(), j, io); },
                   [&](const cli::ConfigCommand::Restore& v) { settings_restore(v.args, client(), j, io); },
               },
               config.value);
}

}  // namespace tolv
