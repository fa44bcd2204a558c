// The `config` family: this machine's client settings (show, set, get-url, mcp, client), which run
// before any client exists, and the server's configuration (provider, access, settings, backup,
// restore), which builds the run's client first.
#include "cli/family.h"

#include <span>

#include "commands/config/args_client.h"
#include "commands/config/args_server.h"
#include "commands/config/config.h"
#include "commands/config/server_config.h"
#include "commands/config/settings_backup.h"
#include "core/context.h"

namespace tolv {
namespace {

using cli::read_and_run;

// A verb without arguments: its handler needs only the run.
template <void (*Handle)(Context&)>
void just(cli::ArgMatches&, Context& context) {
    Handle(context);
}

// The server's verbs build the run's client before anything else, so a bad connection setting fails
// them as it fails every command of the client road.
template <void (*Run)(cli::ArgMatches&, Context&)>
void on_client(cli::ArgMatches& matches, Context& context) {
    context.client();
    Run(matches, context);
}

// A nested group whose verb may be left out: without one, `fallback` runs as if it had been chosen.
void run_verb_or(cli::ArgMatches& matches, std::span<const cli::Verb> verbs, const cli::Verb& fallback,
                 Context& context) {
    if (cli::chosen_verb(matches, verbs) == nullptr) {
        fallback.run(matches, context);
        return;
    }
    cli::run_verb(matches, verbs, context);
}

// A nested group that needs its verb: its name alone shows its help.
void declare_required_group(cli::Command& command, std::span<const cli::Verb> verbs) {
    cli::declare_verbs(command, verbs);
    command.subcommand_required().arg_required_else_help();
}

// config provider purpose ...

const cli::Verb purpose_verbs[] = {
    {"set", "Set purpose provider/model", cli::declare_purpose_set, read_and_run<provider_purpose_set>},
};

void run_purpose(cli::ArgMatches& matches, Context& context);

// config provider ...

const cli::Verb provider_verbs[] = {
    {"list", "List configured providers", nullptr, just<provider_list>},
    {"set", "Configure a provider", cli::declare_provider_set, read_and_run<provider_set>},
    {"test", "Test active provider connection", nullptr, just<provider_test>},
    {"activate", "Set active provider", cli::declare_provider_activate, read_and_run<provider_activate>},
    {"remove", "Remove a configured provider", cli::declare_provider_remove, read_and_run<provider_remove>},
    {"purpose", "Set purpose selection (default, background, agents, or embedding)",
     cli::declare_verbs_of<purpose_verbs>, run_purpose},
};

void run_purpose(cli::ArgMatches& matches, Context& context) {
    // `purpose` without `set` shows the providers, as `list` does.
    run_verb_or(matches, purpose_verbs, provider_verbs[0], context);
}

void declare_provider(cli::Command& command) {
    declare_required_group(command, provider_verbs);
}

// config mcp ...

const cli::Verb mcp_verbs[] = {
    {"show", "Print MCP config for a client type", cli::declare_mcp_show, read_and_run<config_mcp_show>},
};

void declare_mcp(cli::Command& command) {
    declare_required_group(command, mcp_verbs);
}

// config client | access | settings ...: each shows its settings without a verb, as its `show` does.

const cli::Verb client_verbs[] = {
    {"show", "Show client URL / API key settings (default)", nullptr, just<config_show>},
    {"set", "Update client URL / API key settings", cli::declare_client_set, read_and_run<config_client_set>},
    {"clear", "Clear stored client URL / API key settings", cli::declare_client_clear,
     read_and_run<config_client_clear>},
};

void run_client(cli::ArgMatches& matches, Context& context) {
    run_verb_or(matches, client_verbs, client_verbs[0], context);
}

const cli::Verb access_verbs[] = {
    {"show", "Show LAN bind / allowlist settings (default)", nullptr, just<config_access_show>},
    {"set", "Update a CLI / server access setting", cli::declare_access_set, read_and_run<config_access_set>},
    {"clear-allowlist", "Allow all LAN IPs", nullptr, just<config_access_clear_allowlist>},
};

void run_access(cli::ArgMatches& matches, Context& context) {
    run_verb_or(matches, access_verbs, access_verbs[0], context);
}

const cli::Verb settings_verbs[] = {
    {"show", "Show kdiredava processing settings (default)", nullptr, just<config_settings_show>},
    {"set", "Update a setting", cli::declare_settings_set, read_and_run<config_settings_set>},
};

void run_settings(cli::ArgMatches& matches, Context& context) {
    run_verb_or(matches, settings_verbs, settings_verbs[0], context);
}

// config ...

const cli::Verb verbs[] = {
    {"show", "Show the effective + stored client connection config", nullptr, just<config_show>},
    {"set", "Set the API URL (and optionally key)", cli::declare_config_set, read_and_run<config_set>},
    {"get-url", "Print only the effective API URL", nullptr, just<config_get_url>},
    {"provider", "LLM provider configuration (list/set/test/activate/remove)", declare_provider,
     on_client<cli::run_verb_of<provider_verbs>>},
    {"mcp", "Generate MCP config from this machine's client settings", declare_mcp, cli::run_verb_of<mcp_verbs>},
    {"client", "Client connection settings for this machine (show/set/clear)", cli::declare_verbs_of<client_verbs>,
     run_client},
    {"access", "CLI / server LAN access settings (show/set/clear-allowlist)", cli::declare_verbs_of<access_verbs>,
     on_client<run_access>},
    {"settings", "Kdiredava processing settings (show/set)", cli::declare_verbs_of<settings_verbs>,
     on_client<run_settings>},
    {"backup", "Export portable app and provider settings without credentials", cli::declare_settings_backup,
     on_client<read_and_run<settings_backup>>},
    {"restore", "Preview or restore a settings backup", cli::declare_settings_restore,
     on_client<read_and_run<settings_restore>>},
};

}  // namespace

extern const cli::Family config_family;
const cli::Family config_family{
    .name = "config",
    .about = "Client connection config (get/set the API URL + key) + provider/mcp",
    .need = cli::SubcommandNeed::Required,
    .declare = cli::declare_verbs_of<verbs>,
    .road = cli::Road::Mixed,
    .run = cli::run_verb_of<verbs>,
};

}  // namespace tolv
