/*
 * Declares the arguments of the `config` verbs that change the server's setup, tying each to a
 * record member. Every positional is required, while options and flags may be left out. Most
 * functions receive a ready Fields object; the two KEY VALUE verbs take the Command and share one
 * template. Only the purpose is held to a fixed list of words.
 */
#include "commands/config/args_server.h"

#include "cli/grammar/fields.h"

namespace tolv::cli {
namespace {

// KEY and VALUE, both required; values are kept as typed.
template <class R>
void declare_key_value(Command& command, const char* key_help) {
    // This wrapper lives only for the call, so the declarations must end up in `command`. R needs
    // members named `key` and `value`, and their order here is the order they are typed in.
    Fields<R> f{command};
    f.positional(&R::key, "key").required().help(key_help);
    f.positional(&R::value, "value").required().help("New value");
}

}  // namespace

void declare_provider_set(Fields<ProviderSetArgs>& f) {
    f.positional(&ProviderSetArgs::provider, "provider")
        .required()
        .help("Provider id (e.g. anthropic, openai, ollama, openai_compatible)");
    f.option(&ProviderSetArgs::api_key, "api_key");
    f.option(&ProviderSetArgs::model, "model");
    f.option(&ProviderSetArgs::api_base, "api_base");
    f.option(&ProviderSetArgs::api_format, "api_format").help("API format: chat_completions (default) or responses");
    f.option(&ProviderSetArgs::context_window, "context_window").help("Context window size in tokens");
}

void declare_provider_activate(Fields<ProviderActivateArgs>& f) {
    f.positional(&ProviderActivateArgs::provider, "provider").required().help("Provider id to activate");
}

void declare_provider_remove(Fields<ProviderRemoveArgs>& f) {
    f.positional(&ProviderRemoveArgs::provider, "provider").required().help("Provider id to remove");
    f.flag(&ProviderRemoveArgs::force, "force").short_name('f').help("Skip confirmation prompt");
}

// The parser refuses a purpose outside the list but does not compare it with the options:
// `default` with a dimension still parses.
void declare_purpose_set(Fields<PurposeSetArgs>& f) {
    f.positional(&PurposeSetArgs::purpose, "purpose")
        .required()
        .choices({"default", "background", "agents", "ai_now", "embedding"})
        .help("Purpose to configure");
    f.option(&PurposeSetArgs::provider, "provider").help("Configured provider id");
    f.option(&PurposeSetArgs::model, "model").help("Optional model override");
    f.flag(&PurposeSetArgs::inherit, "inherit")
        .help("For background/agents: inherit default provider/model. For embedding: revert to local");
    f.option(&PurposeSetArgs::dimension, "dimension")
        .help("Embedding dimension (for embedding purpose; auto-detected if omitted)");
}

// The help names both keys, but the parser takes any text; config_access_set refuses an unknown
// key.
void declare_access_set(Command& command) {
    declare_key_value<AccessSetArgs>(command, "Setting key (bindBackendAllInterfaces or ipAllowlist)");
}

void declare_settings_set(Command& command) {
    declare_key_value<SettingsSetArgs>(command, "Setting key (e.g. briefingHour, autoDailyBriefing)");
}

void declare_settings_backup(Fields<SettingsBackupArgs>& f) {
    f.positional(&SettingsBackupArgs::path, "path").required().help("Local JSON file to create");
    f.flag(&SettingsBackupArgs::overwrite, "overwrite").help("Replace an existing file");
}

void declare_settings_restore(Fields<SettingsRestoreArgs>& f) {
    f.positional(&SettingsRestoreArgs::path, "path").required().help("Local settings backup JSON file");
    // The short `-f` has more weight here than in provider removal: there it skips a question,
    // here it turns a preview into a change.
    f.flag(&SettingsRestoreArgs::force, "force")
        .short_name('f')
        .help("Apply the restore. Without this flag, only a validation preview is shown");
}

}  // namespace tolv::cli
