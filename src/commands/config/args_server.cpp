#include "commands/config/args_server.h"

#include "cli/grammar/fields.h"

namespace tolv::cli {
namespace {

// KEY and VALUE, both required; values are kept as typed.
template <class R>
void declare_key_value(Command& command, const char* key_help) {
    Fields<R> f{command};
    f.positional(&R::key, "key").value_name("KEY").required().help(key_help);
    f.positional(&R::value, "value").value_name("VALUE").required().help("New value");
}

}  // namespace

void declare_provider_set(Command& command) {
    Fields<ProviderSetArgs> f{command};
    f.positional(&ProviderSetArgs::provider, "provider")
        .value_name("PROVIDER")
        .required()
        .help("Provider id (e.g. anthropic, openai, ollama, openai_compatible)");
    f.option(&ProviderSetArgs::api_key, "api_key").long_name("api-key").value_name("API_KEY");
    f.option(&ProviderSetArgs::model, "model").long_name("model").value_name("MODEL");
    f.option(&ProviderSetArgs::api_base, "api_base").long_name("api-base").value_name("API_BASE");
    f.option(&ProviderSetArgs::api_format, "api_format")
        .long_name("api-format")
        .value_name("API_FORMAT")
        .help("API format: chat_completions (default) or responses");
    f.option(&ProviderSetArgs::context_window, "context_window")
        .long_name("context-window")
        .value_name("CONTEXT_WINDOW")
        .i64()
        .help("Context window size in tokens");
}

void declare_provider_activate(Command& command) {
    Fields<ProviderActivateArgs> f{command};
    f.positional(&ProviderActivateArgs::provider, "provider")
        .value_name("PROVIDER")
        .required()
        .help("Provider id to activate");
}

void declare_provider_remove(Command& command) {
    Fields<ProviderRemoveArgs> f{command};
    f.positional(&ProviderRemoveArgs::provider, "provider")
        .value_name("PROVIDER")
        .required()
        .help("Provider id to remove");
    f.flag(&ProviderRemoveArgs::force, "force").long_name("force").short_name('f').help("Skip confirmation prompt");
}

void declare_purpose_set(Command& command) {
    Fields<PurposeSetArgs> f{command};
    f.positional(&PurposeSetArgs::purpose, "purpose")
        .value_name("PURPOSE")
        .required()
        .choices({"default", "background", "agents", "ai_now", "embedding"})
        .help("Purpose to configure");
    f.option(&PurposeSetArgs::provider, "provider")
        .long_name("provider")
        .value_name("PROVIDER")
        .help("Configured provider id");
    f.option(&PurposeSetArgs::model, "model").long_name("model").value_name("MODEL").help("Optional model override");
    f.flag(&PurposeSetArgs::inherit, "inherit")
        .long_name("inherit")
        .help("For background/agents: inherit default provider/model. For embedding: revert to local");
    f.option(&PurposeSetArgs::dimension, "dimension")
        .long_name("dimension")
        .value_name("DIMENSION")
        .i64()
        .help("Embedding dimension (for embedding purpose; auto-detected if omitted)");
}

void declare_access_set(Command& command) {
    declare_key_value<AccessSetArgs>(command, "Setting key (bindBackendAllInterfaces or ipAllowlist)");
}

void declare_settings_set(Command& command) {
    declare_key_value<SettingsSetArgs>(command, "Setting key (e.g. briefingHour, autoDailyBriefing)");
}

void declare_settings_backup(Command& command) {
    Fields<SettingsBackupArgs> f{command};
    f.positional(&SettingsBackupArgs::path, "path").value_name("PATH").required().help("Local JSON file to create");
    f.flag(&SettingsBackupArgs::overwrite, "overwrite").long_name("overwrite").help("Replace an existing file");
}

void declare_settings_restore(Command& command) {
    Fields<SettingsRestoreArgs> f{command};
    f.positional(&SettingsRestoreArgs::path, "path")
        .value_name("PATH")
        .required()
        .help("Local settings backup JSON file");
    f.flag(&SettingsRestoreArgs::force, "force")
        .long_name("force")
        .short_name('f')
        .help("Apply the restore. Without this flag, only a validation preview is shown");
}

}  // namespace tolv::cli
