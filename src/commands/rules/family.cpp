// The command family of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/rules.h"
#include "commands/rules/rules.h"
#include "core/context.h"

namespace tolv {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

void rules_run(cli::ArgMatches& matches, Context& context) {
    const cli::Rules record = cli::rules_from_arg_matches(matches);
    const ApiClient& c = context.client();
    const bool j = context.json();
    Streams& io = context.streams();
    const auto& rules = record;
    if (!rules.command) {
        cli::RulesListArgs defaults;
        defaults.scope.reset();
        defaults.all = false;
        rules_list(defaults, c, j, io);
        return;
    }
    std::visit(Overloaded{
                   [&](const cli::RulesListArgs& a) { rules_list(a, c, j, io); },
                   [&](const cli::RulesShowArgs& a) { rules_show(a, c, j, io); },
                   [&](const cli::RulesReview&) { rules_review(c, j, io); },
                   [&](const cli::RulesUpsertArgs& a) { rules_upsert(a, c, j, io); },
                   [&](const cli::RulesDeleteArgs& a) { rules_delete(a, c, j, io); },
               },
               *rules.command);
}

}  // namespace

extern const cli::Family rules_family;
const cli::Family rules_family{"rules", {}, "Always-on guidance rules consumed by Context Bundle", "", cli::SubcommandNeed::Optional, cli::rules_augment, cli::Road::Client, rules_run};

}  // namespace tolv
