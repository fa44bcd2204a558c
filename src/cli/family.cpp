#include "cli/family.h"

#include "cli/grammar/reading.h"
#include "core/context.h"

namespace tolv::cli {

void declare_verbs(Command& command, std::span<const Verb> verbs) {
    for (const auto& verb : verbs) {
        Command sub{std::string(verb.name)};
        // Like a family's, a verb's arguments are declared when the command line or help reaches it: a
        // run declares the one verb it uses (hooks start `threads capture` on every agent turn).
        if (verb.declare) {
            sub.declare_later(verb.declare);
        }
        sub.about(std::string(verb.about));
        if (verb.hidden) {
            sub.hidden();
        }
        command.subcommand(std::move(sub));
    }
}

const Verb* chosen_verb(const ArgMatches& matches, std::span<const Verb> verbs) {
    const std::string* name = matches.subcommand_name();
    if (name == nullptr) {
        return nullptr;
    }
    for (const auto& verb : verbs) {
        if (verb.name == *name) {
            return &verb;
        }
    }
    throw_unrecognized_subcommand(*name);
}

void run_verb(ArgMatches& matches, std::span<const Verb> verbs, ::tolv::Context& context) {
    const Verb* verb = chosen_verb(matches, verbs);
    if (verb == nullptr) {
        throw_missing_subcommand();
    }
    auto [name, sub] = required_subcommand(matches);
    verb->run(sub, context);
}

void run_verb_or_usage(ArgMatches& matches, std::span<const Verb> verbs, std::string_view usage,
                       ::tolv::Context& context) {
    if (chosen_verb(matches, verbs) == nullptr) {
        context.usage_exit(usage);
    }
    run_verb(matches, verbs, context);
}

}  // namespace tolv::cli
