// The `context` family: the context bundle an agent reads when its work starts.
#include "cli/family.h"
#include "core/context.h"
#include "commands/context/args.h"
#include "commands/context/bundle.h"

namespace tolv {
namespace {

constexpr std::string_view context_aliases[] = {"ctx"};

// `context` alone and `context read` are one command, the bundle, each with the options of its own
// level.
const cli::Verb verbs[] = {
    {"read", "Read context bundle (default)", cli::declare_ctx_args, cli::read_and_run<context_bundle>},
};

void declare(cli::Command& command) {
    cli::declare_fields_of<cli::declare_ctx_args>(command);
    cli::declare_verbs(command, verbs);
}

void run(cli::ArgMatches& matches, Context& context) {
    if (cli::chosen_verb(matches, verbs) == nullptr) {
        context_bundle(cli::read_record<cli::CtxArgs>(matches), context);
        return;
    }
    cli::run_verb(matches, verbs, context);
}

}  // namespace

extern const cli::Family context_family;
const cli::Family context_family{"context", context_aliases, "Owner/agent/space/rules context bundle (session-start surface)", "", cli::SubcommandNeed::Optional, declare, cli::Road::Client, run};

}  // namespace tolv
