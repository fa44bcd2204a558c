/*
 * Runs the library command against the run's client. With a subcommand, the alternative held
 * selects the handler and supplies its arguments; without one, the route makes up list arguments
 * itself and calls the same list handler. Both ways end in one handler call, and the route keeps
 * no state.
 */
#include "commands/library/library.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/overloaded.h"
#include "core/dispatch/routes.h"

namespace tolv {

void route_library(cli::Commands& command, DispatchContext& context) {
    const ApiClient& c = context.client();
    const bool j = context.json;
    Streams& io = context.io;
    const auto& library = std::get<cli::Library>(command);
    if (!library.command) {
        // `library` alone lists the first 20 artifacts with no filter and no Space of its own.
        cli::LibraryListArgs defaults;
        // No parser has filled this struct, so the limit is set by hand. A change to the limit of
        // an explicit `list` has to be repeated here to keep the two alike.
        defaults.limit = 20;
        library_list(defaults, c, j, io);
        return;
    }
    // Reached only when a subcommand is present, which makes the dereference of the optional
    // valid.
    std::visit(Overloaded{
                   [&](const cli::LibraryListArgs& a) { library_list(a, c, j, io); },
                   [&](const cli::LibraryAddArgs& a) { library_add(a, c, j, io); },
                   [&](const cli::LibrarySaveAttachmentArgs& a) { library_save_attachment(a, c, j, io); },
                   [&](const cli::LibraryShowArgs& a) { library_show(a, c, j, io); },
                   [&](const cli::LibraryReadArgs& a) { library_read(a, c, j, io); },
                   [&](const cli::LibrarySearchArgs& a) { library_search(a, c, j, io); },
                   [&](const cli::LibraryDeleteArgs& a) { library_delete(a, c, j, io); },
                   [&](const cli::LibraryMoveArgs& a) { library_move(a, c, j, io); },
                   [&](const cli::LibraryExtractArgs& a) { library_extract(a, c, j, io); },
                   [&](const cli::LibrarySearchChunksArgs& a) { library_search_chunks(a, c, j, io); },
                   [&](const cli::LibraryAnalyzeArgs& a) { library_analyze(a, c, j, io); },
               },
               *library.command);
}

}  // namespace tolv
