// The `config` handlers that read and change the server's own configuration through the run's client:
// its kdiredava-processing settings, its LAN access, its language-model providers and the provider of
// each purpose.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/config/args_server.h"
#include "core/output/json_output.h"

namespace tolv {

class Context;

// `config settings` (also `show`) and `config settings set`: the value is typed before any request.
void config_settings_show(Context& context);
void config_settings_set(const cli::SettingsSetArgs& args, Context& context);

// `config access` (also `show`), `config access set` and `config access clear-allowlist`.
void config_access_show(Context& context);
void config_access_set(const cli::AccessSetArgs& args, Context& context);
void config_access_clear_allowlist(Context& context);

// `config provider list` (also `config provider purpose` without a verb), `set`, `test`, `activate`
// and `remove`.
void provider_list(Context& context);
void provider_set(const cli::ProviderSetArgs& args, Context& context);
void provider_test(Context& context);
void provider_activate(const cli::ProviderActivateArgs& args, Context& context);
void provider_remove(const cli::ProviderRemoveArgs& args, Context& context);

// `config provider purpose set`.
void provider_purpose_set(const cli::PurposeSetArgs& args, Context& context);

// A configuration endpoint refuses a change with a 2xx reply whose "error" is a string: the reply
// whole with --json, else "{prefix}: {error}" on stderr, then exit code 1. Returns when "error" is
// absent, null or of another type.
void exit_on_reply_error(const Json& reply, std::string_view prefix, Context& context);

// " / Model override: {model}" for a model, nothing for none.
std::string format_model_override(std::optional<std::string_view> model);

}  // namespace tolv
