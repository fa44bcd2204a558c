// The `library` family: files, web pages, notes and other artifacts. `library` alone lists, as
// `library list` does with its defaults.
#include "cli/family.h"
#include "commands/library/library.h"
#include "commands/library/library_args.h"
#include "core/context.h"

namespace tolv {
namespace {

using cli::read_and_run;

constexpr std::string_view library_aliases[] = {"s", "lib", "l", "sources"};

const cli::Verb verbs[] = {
    {"list", "List Library artifacts (default)", cli::declare_library_list,
     read_and_run<library_list>},
    {"add", "Add file(s) or URL(s) to Library", cli::declare_library_add,
     read_and_run<library_add>},
    {"save-attachment", "Explicitly save one Thread attachment to Library", cli::declare_library_save_attachment,
     read_and_run<library_save_attachment>},
    {"show", "Show artifact details", cli::declare_library_show,
     read_and_run<library_show>},
    {"read", "Read parsed artifact content", cli::declare_library_read,
     read_and_run<library_read>},
    {"search", "Search Library artifacts by name/summary (FTS)", cli::declare_library_search,
     read_and_run<library_search>},
    {"delete", "Delete artifact(s)", cli::declare_library_delete,
     read_and_run<library_delete>},
    {"move", "Move Library artifacts to another space", cli::declare_library_move,
     read_and_run<library_move>},
    {"extract", "Queue memory extraction for a Library artifact", cli::declare_library_extract,
     read_and_run<library_extract>},
    {"search-chunks", "Search within an artifact's indexed chunks", cli::declare_library_search_chunks,
     read_and_run<library_search_chunks>},
    {"analyze", "Analyze a tabular artifact (CSV/TSV/XLSX/XLSM/XLSB/XLS/ODS)", cli::declare_library_analyze,
     read_and_run<library_analyze>},
};

// Without a verb the listing runs with its defaults: limit 20 and no filter.
void run(cli::ArgMatches& matches, Context& context) {
    if (cli::chosen_verb(matches, verbs) == nullptr) {
        library_list(cli::LibraryListArgs{}, context);
        return;
    }
    cli::run_verb(matches, verbs, context);
}

}  // namespace

extern const cli::Family library_family;
const cli::Family library_family{"library", library_aliases, "Library \u2014 files, web pages, notes, and other artifacts (alias: s, lib, l)", "", cli::SubcommandNeed::Optional, cli::declare_verbs_of<verbs>, cli::Road::Client, run};

}  // namespace tolv
