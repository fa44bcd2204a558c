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
};

struct ProviderActivateArgs {
    std::string provider;

    bool operator==(const ProviderActivateArgs&) const = default;
};

struct ProviderRemoveArgs {
    std::string provider;
    bool force = false;

    bool operator==(const ProviderRemoveArgs&) const = default;
};

// `config provider purpose set`. Which options fit which purpose is the handler's check.
struct PurposeSetArgs {
    std::string purpose;  // "default", "background", "agents", "ai_now" or "embedding"
    std::optional<std::string> provider;
    std::optional<std::string> model;
    bool inherit = false;
    std::optional<std::int64_t> dimension;

    bool operator==(const PurposeSetArgs&) const = default;
};

struct AccessSetArgs {
    std::string key;  // "bindBackendAllInterfaces" or "ipAllowlist"
    std::string value;

    bool operator==(const AccessSetArgs&) const = default;
};

struct SettingsSetArgs {
    std::string key;  // e.g. briefingHour
    std::string value;

    bool operator==(const SettingsSetArgs&) const = default;
};

struct SettingsBackupArgs {
    std::string path;
    bool overwrite = false;

    bool operator==(const SettingsBackupArgs&) const = default;
};

struct SettingsRestoreArgs {
    std::string path;
    bool force = false;  // false: the server's validation preview only

    bool operator==(const SettingsRestoreArgs&) const = default;
};

void declare_provider_set(Fields<ProviderSetArgs>& f);
void declare_provider_activate(Fields<ProviderActivateArgs>& f);
void declare_provider_remove(Fields<ProviderRemoveArgs>& f);
void declare_purpose_set(Fields<PurposeSetArgs>& f);
void declare_access_set(Command& command);
void declare_settings_set(Command& command);
void declare_settings_backup(Fields<SettingsBackupArgs>& f);
void declare_settings_restore(Fields<SettingsRestoreArgs>& f);

}  // namespace tolv::cli
