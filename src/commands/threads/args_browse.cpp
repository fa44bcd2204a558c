/*
 * Declares the command-line options of the three thread commands that read: list, search and show.
 * Each function receives a Fields object for its record and ties options to the record's members
 * through member pointers. Small helpers build the options that several commands share, so that
 * limit and offset are spelled alike, and the space options are added last in each.
 */
#include "commands/threads/args_browse.h"

#include "cli/grammar/reading.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {
namespace {

// The default is given as text, in the form a user would type it.
Arg limit_option(const char* default_text) {
    return named_option("limit").short_name('n').default_value(default_text);
}

Arg offset_option(const char* default_text) {
    return named_option("offset").default_value(default_text);
}

// The id is the option's key inside the parser, while the long name is what the user types; the
// two are passed separately so they may differ.
Arg text_option(const char* id, const char* long_name) {
    return Arg::option(id).long_name(long_name);
}

}  // namespace

void declare_thread_list(Fields<ThreadListArgs>& f) {
    f.arg(&ThreadListArgs::limit, limit_option("10"));
    f.arg(&ThreadListArgs::offset, offset_option("0"));
    f.arg(&ThreadListArgs::source, text_option("source", "source").help("Filter by source integration"));
    add_space_options(f, space_resolved_help);
}

// At least one word is needed, and several are kept apart: `search red fox` gives two elements of
// `query`.
void declare_thread_search(Fields<ThreadSearchArgs>& f) {
    f.positional(&ThreadSearchArgs::query, "query")
        .one_or_more()
        .required()
        .help("Search query (multiple tokens are joined, matching Python nargs=\"+\")");
    f.arg(&ThreadSearchArgs::limit, limit_option("10"));
    f.arg(&ThreadSearchArgs::source, text_option("source", "source"));
    add_space_options(f, space_resolved_help);
}

void declare_thread_show(Fields<ThreadShowArgs>& f) {
    f.positional(&ThreadShowArgs::id, "id").required();
    // The aliases lead to the same member, so `-n 5`, `--messages 5` and `-m 5` all set `limit` to
    // 5.
    f.arg(&ThreadShowArgs::limit,
          limit_option("10")
              .visible_alias("messages")
              .hidden_short_alias('m')
              .help("Max messages to show (default: 10). `-m/--messages` is a deprecated alias"));
    // Has no default, so a limit that was not given stays distinct from any number typed.
    f.option(&ThreadShowArgs::content_limit, "content_limit")
        .help("Truncate message content to N chars (Python --content-limit)");
    f.arg(&ThreadShowArgs::offset, offset_option("0"));
    add_space_options(f, space_resolved_help);
}

}  // namespace tolv::cli
