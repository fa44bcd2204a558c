// The command family of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/config.h"
#include "commands/config/config.h"
#include "core/context.h"

namespace tolv {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};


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
                           provider_purpose_set(*v.set, c, j, io);
                       } else {
                           provider_list(c, j, io);
                       }
                   },
               },
               provider.value);
}

void config_run(cli::ArgMatches& matches, Context& context) {
    const cli::ConfigCommand record = cli::config_from_arg_matches(matches);
    const auto& config = record;
    const bool j = context.json();
    Streams& io = context.streams();
    const auto& api = context.api_override();
    const Env& env = context.env();
    // The server's verbs build the client only once the client-less verbs are ruled out.
    auto client = [&]() -> const ApiClient& {
        return context.client();
    };
    std::visit(Overloaded{
                   [&](const cli::ConfigCommand::Show&) { config_client_command(config, j, api, io, env); },
                   [&](const cli::ConfigCommand::Set&) { config_client_command(config, j, api, io, env); },
                   [&](const cli::ConfigCommand::GetUrl&) { config_client_command(config, j, api, io, env); },
                   [&](const cli::ConfigCommand::Provider& v) { route_provider(v.command, client(), j, io); },
                   [&](const cli::ConfigCommand::Mcp& v) {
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

}  // namespace

extern const cli::Family config_family;
const cli::Family config_family{"config", {}, "Client connection config (get/set the API URL + key) + provider/mcp", "", cli::SubcommandNeed::Required, cli::config_augment, cli::Road::Mixed, config_run};

}  // namespace tolv
