/*
 * Declares the verbs of `config provider` and converts a parsed command line into a
 * ProviderCommand. The helper functions each build one verb, provider_augment_subcommands attaches
 * them, and provider_from_arg_matches picks the variant alternative by verb name. The nested
 * `purpose` verb has its own reader, which runs only when `set` follows it. Declarations and
 * readers are tied together by plain strings, the verb names and argument ids, which the compiler
 * does not compare.
 */
#include "cli/grammar/config/provider.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {
namespace {


// Only the provider id is required. The options carry no default here, so one left out stays an
// empty optional and the handler can tell it from a value that was typed.
Command set_command() {
    Command command{"set"};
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
    // Parsed as a 64-bit integer with no range attached, matching the optional int64 field that
    // receives it.
    command.arg(Arg::option("context_window")
                    .long_name("context-window")
                    .value_name("CONTEXT_WINDOW")
                    .i64()
                    .help("Context window size in tokens"));
    command.about("Configure a provider");
    return command;
}

Command activate_command() {
    Command command{"activate"};
    command.group("ProviderActivateArgs", {"provider"});
    command.arg(Arg::positional("provider").value_name("PROVIDER").required().help("Provider id to activate"));
    command.about("Set active provider");
    return command;
}

Command remove_command() {
    Command command{"remove"};
    command.group("ProviderRemoveArgs", {"provider", "force"});
    command.arg(Arg::positional("provider").value_name("PROVIDER").required().help("Provider id to remove"));
    // The confirmation itself is not part of the grammar; the flag only travels on as `force`.
    command.arg(Arg::flag("force").long_name("force").short_name('f').help("Skip confirmation prompt"));
    command.about("Remove a configured provider");
    return command;
}

Command purpose_set_command() {
    Command command{"set"};
    command.group("PurposeSetArgs", {"purpose", "provider", "model", "inherit", "dimension"});
    // The choices are the complete list of accepted purposes, so the reader takes the text without
    // checking it again. A new purpose has to be added here before it can be typed.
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
    command.about("Set purpose provider/model");
    return command;
}

// Gives `purpose` its single verb `set`. The verb may be left out, and provider_from_arg_matches
// handles that case.
Command purpose_command() {
    Command command{"purpose"};
    command.group("Purpose", {});
    command.subcommand(purpose_set_command());
    command.about("Set purpose selection (default, background, agents, or embedding)");
    return command;
}

}  // namespace

// Each verb added here needs a branch of the same name in provider_from_arg_matches; without one
// it would parse and then end in the unrecognized-subcommand error.
void provider_augment_subcommands(Command& command) {
    command.subcommand(Command{"list"}.about("List configured providers"));
    command.subcommand(set_command());
    command.subcommand(Command{"test"}.about("Test active provider connection"));
    command.subcommand(activate_command());
    command.subcommand(remove_command());
    command.subcommand(purpose_command());
}

// Expects the matches of `purpose`, not of `set`, and steps down one level itself. For `purpose
// set embedding --dimension 768` the result has purpose "embedding", dimension 768, inherit false,
// and no provider or model.
PurposeSetArgs purpose_from_arg_matches(ArgMatches& matches) {
    auto [name, sub] = required_subcommand(matches);
    if (name != "set") {
        throw_unrecognized_subcommand(name);
    }
    PurposeSetArgs args;
    args.purpose = required_text(sub, "purpose");
    args.provider = sub.get_text("provider");
    args.model = sub.get_text("model");
    args.inherit = required_flag(sub, "inherit");
    args.dimension = sub.get_int("dimension");
    return args;
}

ProviderCommand provider_from_arg_matches(ArgMatches& matches) {
    auto [name, sub] = required_subcommand(matches);
    if (name == "list") {
        return {ProviderCommand::List{}};
    }
    if (name == "set") {
        ProviderSetArgs args;
        args.provider = required_text(sub, "provider");
        args.api_key = sub.get_text("api_key");
        args.model = sub.get_text("model");
        args.api_base = sub.get_text("api_base");
        args.api_format = sub.get_text("api_format");
        // An omitted option leaves the optional empty, which keeps it distinct from an explicit 0.
        args.context_window = sub.get_int("context_window");
        return {ProviderCommand::Set{std::move(args)}};
    }
    if (name == "test") {
        return {ProviderCommand::Test{}};
    }
    if (name == "activate") {
        // The braces nest three aggregates: the text fills ProviderActivateArgs, that fills
        // Activate, and the outer pair fills the variant in ProviderCommand.
        return {ProviderCommand::Activate{{required_text(sub, "provider")}}};
    }
    if (name == "remove") {
        ProviderRemoveArgs args;
        args.provider = required_text(sub, "provider");
        args.force = required_flag(sub, "force");
        return {ProviderCommand::Remove{std::move(args)}};
    }
    if (name == "purpose") {
        ProviderCommand::Purpose purpose;
        // Looks at the verb without requiring one, because `purpose` alone is valid and must not
        // reach required_subcommand. The null test comes first since the name is then
        // dereferenced. Without `set`, purpose.set stays empty.
        if (const std::string* verb = sub.subcommand_name(); verb != nullptr && *verb == "set") {
            purpose.set = purpose_from_arg_matches(sub);
        }
        return {std::move(purpose)};
    }
    throw_unrecognized_subcommand(name);
}

}  // namespace tolv::cli
