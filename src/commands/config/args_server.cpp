#include "commands/config/args_server.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {
namespace {

// KEY and VALUE, both required; values are kept as typed.
void declare_key_value(Command& command, const char* group, const char* key_help) {
    command.group(group, {"key", "value"});
    command.arg(Arg::positional("key").value_name("KEY").required().help(key_help));
    command.arg(Arg::positional("value").value_name("VALUE").required().help("New value"));
}

}  // namespace

void declare_provider_set(Command& command) {
    command.group("ProviderSetArgs", {"provider", "api_key", "model", "api_base", "api_format", "context_window"});
    command.arg(Arg::positional("provider")
                    .value_name("PROVIDER")
                    .required()
                    .help("Provider id (e.g. anthropic, openai, ollama, openai_compatible)"));
    command.arg(Arg::option("api_key").long_name("api-key").value_name("API_KEY"));
    command.arg(Arg::option("model").long_name("model").value_name("MODEL"));
    command.arg(Arg::option("api_base").long_name("api-base").value_name("API_BASE"));
    command.arg(Arg::option("api_format")
                    .long_name("api-format")
                    .value_name("API_FORMAT")
                    .help("API format: chat_completions (default) or responses"));
    command.arg(Arg::option("context_window")
                    .long_name("context-window")
                    .value_name("CONTEXT_WINDOW")
                    .i64()
                    .help("Context window size in tokens"));
}

void declare_provider_activate(Command& command) {
    command.group("ProviderActivateArgs", {"provider"});
    command.arg(Arg::positional("provider").value_name("PROVIDER").required().help("Provider id to activate"));
}

void declare_provider_remove(Command& command) {
    command.group("ProviderRemoveArgs", {"provider", "force"});
    command.arg(Arg::positional("provider").value_name("PROVIDER").required().help("Provider id to remove"));
    command.arg(Arg::flag("force").long_name("force").short_name('f').help("Skip confirmation prompt"));
}

void declare_purpose_set(Command& command) {
    command.group("PurposeSetArgs", {"purpose", "provider", "model", "inherit", "dimension"});
    command.arg(Arg::positional("purpose")
                    .value_name("PURPOSE")
                    .required()
                    .choices({"default", "background", "agents", "ai_now", "embedding"})
                    .help("Purpose to configure"));
    command.arg(Arg::option("provider").long_name("provider").value_name("PROVIDER").help("Configured provider id"));
    command.arg(Arg::option("model").long_name("model").value_name("MODEL").help("Optional model override"));
    command.arg(Arg::flag("inherit").long_name("inherit").help(
        "For background/agents: inherit default provider/model. For embedding: revert to local"));
    command.arg(Arg::option("dimension")
                    .long_name("dimension")
                    .value_name("DIMENSION")
                    .i64()
                    .help("Embedding dimension (for embedding purpose; auto-detected if omitted)"));
}

void declare_access_set(Command& command) {
    declare_key_value(command, "AccessSetArgs", "Setting key (bindBackendAllInterfaces or ipAllowlist)");
}

void declare_settings_set(Command& command) {
    declare_key_value(command, "SettingsSetArgs", "Setting key (e.g. briefingHour, autoDailyBriefing)");
}

void declare_settings_backup(Command& command) {
    command.group("SettingsBackupArgs", {"path", "overwrite"});
    command.arg(Arg::positional("path").value_name("PATH").required().help("Local JSON file to create"));
    command.arg(Arg::flag("overwrite").long_name("overwrite").help("Replace an existing file"));
}

void declare_settings_restore(Command& command) {
    command.group("SettingsRestoreArgs", {"path", "force"});
    command.arg(Arg::positional("path").value_name("PATH").required().help("Local settings backup JSON file"));
    command.arg(Arg::flag("force").long_name("force").short_name('f').help(
        "Apply the restore. Without this flag, only a validation preview is shown"));
}

ProviderSetArgs read_provider_set(const ArgMatches& matches) {
    ProviderSetArgs args;
    args.provider = required_text(matches, "provider");
    args.api_key = matches.get_text("api_key");
    args.model = matches.get_text("model");
    args.api_base = matches.get_text("api_base");
    args.api_format = matches.get_text("api_format");
    args.context_window = matches.get_int("context_window");
    return args;
}

ProviderActivateArgs read_provider_activate(const ArgMatches& matches) {
    return {required_text(matches, "provider")};
}

ProviderRemoveArgs read_provider_remove(const ArgMatches& matches) {
    ProviderRemoveArgs args;
    args.provider = required_text(matches, "provider");
    args.force = required_flag(matches, "force");
    return args;
}

PurposeSetArgs read_purpose_set(const ArgMatches& matches) {
    PurposeSetArgs args;
    args.purpose = required_text(matches, "purpose");
    args.provider = matches.get_text("provider");
    args.model = matches.get_text("model");
    args.inherit = required_flag(matches, "inherit");
    args.dimension = matches.get_int("dimension");
    return args;
}

AccessSetArgs read_access_set(const ArgMatches& matches) {
    return {required_text(matches, "key"), required_text(matches, "value")};
}

SettingsSetArgs read_settings_set(const ArgMatches& matches) {
    return {required_text(matches, "key"), required_text(matches, "value")};
}

SettingsBackupArgs read_settings_backup(const ArgMatches& matches) {
    return {required_text(matches, "path"), required_flag(matches, "overwrite")};
}

SettingsRestoreArgs read_settings_restore(const ArgMatches& matches) {
    return {required_text(matches, "path"), required_flag(matches, "force")};
}

}  // namespace tolv::cli
