// The command family of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/memories.h"
#include "commands/memories/memories.h"
#include "commands/memory_relations/memory_relations.h"
#include "core/context.h"

namespace tolv {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

constexpr std::string_view memories_aliases[] = {"m"};

void memories_run(cli::ArgMatches& matches, Context& context) {
    const cli::Memories record = cli::memories_from_arg_matches(matches);
    const ApiClient& c = context.client();
    const bool j = context.json();
    Streams& io = context.streams();
    std::visit(Overloaded{
                   [&](const cli::MemSearchArgs& a) { memories_search(a, c, j, io); },
                   [&](const cli::MemAddArgs& a) { memories_add(a, c, j, io); },
                   [&](const cli::MemShowArgs& a) { memories_show(a, c, j, io); },
                   [&](const cli::MemListArgs& a) { memories_list(a, c, j, io); },
                   [&](const cli::MemUpdateArgs& a) { memories_update(a, c, j, io); },
                   [&](const cli::MemDeleteArgs& a) { memories_delete(a, c, j, io); },
                   [&](const cli::MemArchiveArgs& a) { memories_archive(a, c, j, io); },
                   [&](const cli::MemForgetArgs& a) { memories_forget(a, c, j, io); },
                   [&](const cli::MemDeprecateArgs& a) { memories_deprecate(a, c, j, io); },
                   [&](const cli::MemSupersedeArgs& a) { memories_supersede(a, c, j, io); },
                   [&](const cli::MemMoveArgs& a) { memories_move(a, c, j, io); },
                   [&](const cli::MemReclassifyArgs& a) { memories_reclassify_types(a, c, j, io); },
                   [&](const cli::MemoriesLink& link) {
                       if (!link.verb) {
                           context.usage_exit("Missing Subcommand: Use: tolv m link add|list|update|delete");
                       }
                       std::visit(Overloaded{
                                      [&](const cli::MemLinkAddArgs& a) { memories_link_add(a, c, j, io); },
                                      [&](const cli::MemLinkListArgs& a) { memories_link_list(a, c, j, io); },
                                      [&](const cli::MemLinkUpdateArgs& a) { memories_link_update(a, c, j, io); },
                                      [&](const cli::MemLinkDeleteArgs& a) { memories_link_delete(a, c, j, io); },
                                  },
                                  *link.verb);
                   },
                   [&](const cli::Evolves& evolves) {
                       memories_evolves_revise(std::get<cli::MemEvolvesReviseArgs>(evolves), c, j, io);
                   },
               },
               record.command);
}

}  // namespace

extern const cli::Family memories_family;
const cli::Family memories_family{"memories", memories_aliases, "Memory operations (search/add/show/list)", "", cli::SubcommandNeed::Required, cli::memories_augment, cli::Road::Client, memories_run};

}  // namespace tolv
