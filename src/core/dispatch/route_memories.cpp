/*
 * Routes the memory subcommands, including two nested families, links and evolves. Most
 * alternatives are argument structs that go straight to one handler, while a link needs a second
 * visit over its own verb and an evolves needs one more `std::get`. The client, JSON flag and
 * streams are read once and shared by the inner and outer lambdas.
 */
#include "commands/memories/memories.h"
#include "commands/memory_relations/memory_relations.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/overloaded.h"
#include "core/dispatch/routes.h"

namespace tolv {

void route_memories(cli::Commands& command, DispatchContext& context) {
    const ApiClient& c = context.client();
    const bool j = context.json;
    Streams& io = context.io;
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
                       // The link verb is optional and is dereferenced right below, so
                       // `usage_exit` must not return. The client has been fetched by then, so a
                       // missing verb is reported only after that step.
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
                       // Expects `MemEvolvesReviseArgs` as the alternative held. A second evolves
                       // verb would compile without a change here and throw
                       // `std::bad_variant_access` when used.
                       memories_evolves_revise(std::get<cli::MemEvolvesReviseArgs>(evolves), c, j, io);
                   },
               },
               std::get<cli::Memories>(command).command);
}

}  // namespace tolv
