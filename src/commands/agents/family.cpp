// The command family of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/agents.h"
#include "commands/agents/agents.h"
#include "core/context.h"

namespace tolv {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

void agents_run(cli::ArgMatches& matches, Context& context) {
    const cli::Agents record = cli::agents_from_arg_matches(matches);
    using A = cli::AgentsCommand;
    const ApiClient& c = context.client();
    const bool j = context.json();
    Streams& io = context.streams();
    const auto& agents = record;
    if (!agents.command) {
        agents_list(c, j, io);
        return;
    }
    std::visit(Overloaded{
                   [&](const A::List&) { agents_list(c, j, io); },
                   [&](const A::Show& v) { agents_show(v.args, c, j, io); },
                   [&](const A::Enroll& v) { agents_enroll(v.args, c, j, io); },
                   [&](const A::Set& v) { agents_set(v.args, c, j, io); },
                   [&](const A::Upsert& v) { agents_upsert(v.args, c, j, io); },
                   [&](const A::Delete& v) { agents_delete(v.args, c, j, io); },
                   [&](const A::Export& v) { agents_export(v.args, c, j, io); },
                   [&](const A::Import& v) { agents_import(v.args, c, j, io); },
               },
               agents.command->value);
}

}  // namespace

extern const cli::Family agents_family;
const cli::Family agents_family{"agents", {}, "Named agent identities consumed by Context Bundle", "Named agent identities consumed by Context Bundle.\n\nEnroll a new identity with `enroll` (create-only), edit "
     "an enrolled one with `set`, and move an identity between machines with `export`/`import`.", cli::SubcommandNeed::Optional, cli::agents_augment, cli::Road::Client, agents_run};

}  // namespace tolv
