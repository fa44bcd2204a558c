// The `config` family: this machine's client settings (show, set, get-url, mcp, client), which run
// before any client exists, and the server's configuration (provider, access, settings, backup,
// restore), which builds the run's client first.
#include "cli/family.h"

#include "commands/config/args_client.h"
#include "commands/config/args_server.h"
#include "commands/config/config.h"
#include "commands/config/server_config.h"
#include "commands/config/settings_backup.h"
#include "core/context.h"

namespace tolv {
namespace {

using cli::read_and_run;

// The server's verbs build the run's client before anything else, so a bad connection setting fails
// them as it fails every command of the client road.
template <void (*Run)(cli::ArgMatches&, Context&)>
void on_client(cli::ArgMatches& matches, Context& context) {
    context.client();
    Run(matches, context);
}

// config provider purpose ...

const cli::Verb purpose_verbs[] = {
    {"set", "Set purpose provider/model", cli::handler<provider_purpose_set>},
};

// config provider ...

const cli::Verb provider_verbs[] = {
    {"list", "List configured providers", nullptr, cli::just<provider_list>},
    {"set", "Configure a provider", cli::handler<provider_set>},
    {"test", "Test active provider connection", nullptr, cli::just<provider_test>},
    {"activate", "Set active provider", cli::handler<provider_activate>},
    {"remove", "Remove a configured provider", cli::handler<provider_remove>},
    // `purpose` without `set` shows the providers, as `list` does.
    {"purpose", "Set purpose selection (default, background, agents, or embedding)",
     cli::declare_verbs_of<purpose_verbs>, cli::run_verb_or<purpose_verbs, cli::just<provider_list>>},
};

// config mcp ...

const cli::Verb mcp_verbs[] = {
    {"show", "Print MCP config for a client type", cli::handler<config_mcp_show>},
};

// config client | access | settings ...: each shows its settings without a verb, as its `show` does.

const cli::Verb client_verbs[] = {
    {"show", "Show client URL / API key settings (default)", nullptr, cli::just<config_show>},
    {"set", "Update client URL / API key settings", cli::handler<config_client_set>},
    {"clear", "Clear stored client URL / API key settings", cli::handler<config_client_clear>},
};

const cli::Verb access_verbs[] = {
    {"show", "Show LAN bind / allowlist settings (default)", nullptr, cli::just<config_access_show>},
    {"set", "Update a CLI / server access setting", cli::handler<config_access_set>},
    {"clear-allowlist", "Allow all LAN IPs", nullptr, cli::just<config_access_clear_allowlist>},
};

const cli::Verb settings_verbs[] = {
    {"show", "Show kdiredava processing settings (default)", nullptr, cli::just<config_settings_show>},
    {"set", "Update a setting", cli::handler<config_settings_set>},
};

// config ...

const cli::Verb config_verbs[] = {
    {"show", "Show the effective + stored client connection config", nullptr, cli::just<config_show>},
    {"set", "Set the API URL (and optionally key)", cli::handler<config_set>},
    {"get-url", "Print only the effective API URL", nullptr, cli::just<config_get_url>},
    {"provider", "LLM provider configuration (list/set/test/activate/remove)",
     cli::declare_required_verbs_of<provider_verbs>, on_client<cli::run_verb_of<provider_verbs>>},
    {"mcp", "Generate MCP config from this machine's client settings", cli::declare_required_verbs_of<mcp_verbs>,
     cli::run_verb_of<mcp_verbs>},
    {"client", "Client connection settings for this machine (show/set/clear)", cli::declare_verbs_of<client_verbs>,
     cli::run_verb_or<client_verbs, cli::just<config_show>>},
    {"access", "CLI / server LAN access settings (show/set/clear-allowlist)", cli::declare_verbs_of<access_verbs>,
     on_client<cli::run_verb_or<access_verbs, cli::just<config_access_show>>>},
    {"settings", "Kdiredava processing settings (show/set)", cli::declare_verbs_of<settings_verbs>,
     on_client<cli::run_verb_or<settings_verbs, cli::just<config_settings_show>>>},
    {"backup", "Export portable app and provider settings without credentials",
     cli::declare_record<cli::SettingsBackupArgs>, on_client<read_and_run<settings_backup>>},
    {"restore", "Preview or restore a settings backup", cli::declare_record<cli::SettingsRestoreArgs>,
     on_client<read_and_run<settings_restore>>},
};

}  // namespace

extern const cli::Family config_family;
const cli::Family config_family{
    .name = "config",
    .about = "Client connection config (get/set the API URL + key) + provider/mcp",
    .need = cli::SubcommandNeed::Required,
    .declare = cli::declare_verbs_of<config_verbs>,
    .road = cli::Road::Mixed,
    .run = cli::run_verb_of<config_verbs>,
};

}  // namespace tolv
