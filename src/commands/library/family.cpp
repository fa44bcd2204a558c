// The command family of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/library.h"
#include "commands/library/library.h"
#include "core/context.h"

namespace tolv {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

constexpr std::string_view library_aliases[] = {"s", "lib", "l", "sources"};

void library_run(cli::ArgMatches& matches, Context& context) {
    const cli::Library record = cli::library_from_arg_matches(matches);
    const ApiClient& c = context.client();
    const bool j = context.json();
    Streams& io = context.streams();
    const auto& library = record;
    if (!library.command) {
        // `library` alone lists the first 20 artifacts with no filter and no Space of its own.
        cli::LibraryListArgs defaults;
        defaults.limit = 20;
        library_list(defaults, c, j, io);
        return;
    }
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

}  // namespace

extern const cli::Family library_family;
const cli::Family library_family{"library", library_aliases, "Library \u2014 files, web pages, notes, and other artifacts (alias: s, lib, l)", "", cli::SubcommandNeed::Optional, cli::library_augment, cli::Road::Client, library_run};

}  // namespace tolv
