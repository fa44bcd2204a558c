// The `context` family: the context bundle an agent reads when its work starts.
#include "cli/family.h"

#include "commands/context/args.h"
#include "commands/context/bundle.h"
#include "core/context.h"

namespace tolv {
namespace {

constexpr std::string_view context_aliases[] = {"ctx"};

// `context` alone and `context read` are one command, the bundle, each with the options of its own
// level.
const cli::Verb context_verbs[] = {
    {"read", "Read context bundle (default)", cli::handler<context_bundle>},
};

}  // namespace

extern const cli::Family context_family;
const cli::Family context_family{
    .name = "context",
    .hidden_aliases = context_aliases,
    .about = "Owner/agent/space/rules context bundle (session-start surface)",
    .need = cli::SubcommandNeed::Optional,
    .declare = cli::declare_record_and_verbs<cli::CtxArgs, context_verbs>,
    .road = cli::Road::Client,
    .run = cli::run_verb_or<context_verbs, cli::read_and_run<context_bundle>>,
};

}  // namespace tolv
