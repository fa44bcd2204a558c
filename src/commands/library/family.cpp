// The `library` family: files, web pages, notes and other artifacts. `library` alone lists, as
// `library list` does with its defaults.
#include "cli/family.h"

#include "commands/library/args.h"
#include "commands/library/library.h"
#include "core/context.h"

namespace tolv {
namespace {

// The help text in library_family spells out s, lib and l by hand, while "sources" is not
// mentioned there, so a change to this list needs a look at that text too.
constexpr std::string_view library_aliases[] = {"s", "lib", "l", "sources"};

// Both .declare and .run below take this table as their template argument, so one row here gives a
// verb its grammar and its handler together. The "(default)" in the first row holds as long as
// .run falls back to library_list.
const cli::Verb library_verbs[] = {
    {"list", "List Library artifacts (default)", cli::handler<library_list>},
    {"add", "Add file(s) or URL(s) to Library", cli::handler<library_add>},
    {"save-attachment", "Explicitly save one Thread attachment to Library", cli::handler<library_save_attachment>},
    {"show", "Show artifact details", cli::handler<library_show>},
    {"read", "Read parsed artifact content", cli::handler<library_read>},
    {"search", "Search Library artifacts by name/summary (FTS)", cli::handler<library_search>},
    {"delete", "Delete artifact(s)", cli::handler<library_delete>},
    {"move", "Move Library artifacts to another space", cli::handler<library_move>},
    {"extract", "Queue memory extraction for a Library artifact", cli::handler<library_extract>},
    {"search-chunks", "Search within an artifact's indexed chunks", cli::handler<library_search_chunks>},
    {"analyze", "Analyze a tabular artifact (CSV/TSV/XLSX/XLSM/XLSB/XLS/ODS)", cli::handler<library_analyze>},
};

}  // namespace

// A const at namespace scope has internal linkage unless it was declared extern first; this line
// lets other source files link to the definition below.
extern const cli::Family library_family;
// Optional and run_verb_or belong together: with the verb left out, the fallback runs library_list
// on a record of defaults.
const cli::Family library_family{
    .name = "library",
    .hidden_aliases = library_aliases,
    .about = "Library \u2014 files, web pages, notes, and other artifacts (alias: s, lib, l)",
    .need = cli::SubcommandNeed::Optional,
    .declare = cli::declare_verbs_of<library_verbs>,
    .road = cli::Road::Client,
    .run = cli::run_verb_or<library_verbs, cli::run_with_defaults<library_list>>,
};

}  // namespace tolv
