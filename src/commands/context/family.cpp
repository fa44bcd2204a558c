// The command family of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/context.h"
#include "commands/context/context.h"
#include "core/context.h"

namespace tolv {
namespace {

constexpr std::string_view context_aliases[] = {"ctx"};

void context_run(cli::ArgMatches& matches, Context& context) {
    const cli::Context record = cli::context_from_arg_matches(matches);
    const auto& ctx = record;
    // With `read` its own options count; the options before it are not merged in.
    const cli::CtxArgs& args = ctx.command ? std::get<cli::CtxRead>(*ctx.command).args : ctx.args;
    context_bundle(args, context.client(), context.json(), context.streams());
}

}  // namespace

extern const cli::Family context_family;
const cli::Family context_family{"context", context_aliases, "Owner/agent/space/rules context bundle (session-start surface)", "", cli::SubcommandNeed::Optional, cli::context_augment, cli::Road::Client, context_run};

}  // namespace tolv
