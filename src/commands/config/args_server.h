// Arguments of the `config` verbs that change the server's configuration through the run's client:
// the language-model providers and the provider and model of each purpose (`config provider`), the
// server's LAN access (`config access set`), its graph processing settings (`config settings set`),
// and a portable backup of its settings (`config backup`, `config restore`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/grammar/fields.h"

namespace tolv::cli {

struct ProviderSetArgs {
    std::string provider;
    std::optional<std::string> api_key;
    std::optional<std::string> model;
    std::optional<std::string> api_base;
    std::optional<std::string> api_format;       // any text; the handler knows the formats
    std::optional<std::int64_t> context_window;  // unbounded: zero and negatives reach the handler

    bool operator==(const ProviderSetArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&ProviderSetArgs::provider, "provider")
            .required()
            .help("Provider id (e.g. anthropic, openai, ollama, openai_compatible)");
        f.option(&ProviderSetArgs::api_key, "api_key").help("`-` reads it from standard input (one line)");
        f.option(&ProviderSetArgs::model, "model");
        f.option(&ProviderSetArgs::api_base, "api_base");
        f.option(&ProviderSetArgs::api_format, "api_format")
            .help("API format: chat_completions (default) or responses");
        f.option(&ProviderSetArgs::context_window, "context_window").help("Context window size in tokens");
    }
};

struct ProviderActivateArgs {
    std::string provider;

    bool operator==(const ProviderActivateArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&ProviderActivateArgs::provider, "provider").required().help("Provider id to activate");
    }
};

struct ProviderRemoveArgs {
    std::string provider;
    bool force = false;

    bool operator==(const ProviderRemoveArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&ProviderRemoveArgs::provider, "provider").required().help("Provider id to remove");
        f.flag(&ProviderRemoveArgs::force, "force").short_name('f').help("Skip confirmation prompt");
    }
};

// `config provider purpose set`. Which options fit which purpose is the handler's check.
struct PurposeSetArgs {
    std::string purpose;  // "default", "background", "agents", "ai_now" or "embedding"
    std::optional<std::string> provider;
    std::optional<std::string> model;
    bool inherit = false;
    std::optional<std::int64_t> dimension;

    bool operator==(const PurposeSetArgs&) const = default;
    static void declare(auto& f) {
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
};

// KEY and VALUE, both required; values are kept as typed.
template <class R>
void declare_key_value(Fields<R>& f, const char* key_help) {
    f.positional(&R::key, "key").required().help(key_help);
    f.positional(&R::value, "value").required().help("New value");
}

struct AccessSetArgs {
    std::string key;  // "bindBackendAllInterfaces" or "ipAllowlist"
    std::string value;

    bool operator==(const AccessSetArgs&) const = default;
    static void declare(auto& f) { declare_key_value(f, "Setting key (bindBackendAllInterfaces or ipAllowlist)"); }
};

struct SettingsSetArgs {
    std::string key;  // e.g. briefingHour
    std::string value;

    bool operator==(const SettingsSetArgs&) const = default;
    static void declare(auto& f) { declare_key_value(f, "Setting key (e.g. briefingHour, autoDailyBriefing)"); }
};

struct SettingsBackupArgs {
    std::string path;
    bool overwrite = false;

    bool operator==(const SettingsBackupArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&SettingsBackupArgs::path, "path").required().help("Local JSON file to create");
        f.flag(&SettingsBackupArgs::overwrite, "overwrite").help("Replace an existing file");
    }
};

struct SettingsRestoreArgs {
    std::string path;
    bool force = false;  // false: the server's validation preview only

    bool operator==(const SettingsRestoreArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&SettingsRestoreArgs::path, "path").required().help("Local settings backup JSON file");
        f.flag(&SettingsRestoreArgs::force, "force")
            .short_name('f')
            .help("Apply the restore. Without this flag, only a validation preview is shown");
    }
};

}  // namespace tolv::cli
