// The grammar of the `library` verbs: one declaration per record.
#include "commands/library/args.h"

#include "cli/grammar/space_options.h"
#include "commands/library/library_args.h"

namespace tolv::cli {
namespace {

// Each declare function describes one record to the grammar by binding positionals, options and
// flags to its members through member pointers. The small templates hold what several verbs share,
// so a shared argument keeps the same name and help between them. Defaults are given as text and
// have to agree with the initial values in the records. The order of positional declarations is
// the order in which the user types them.
constexpr const char* kLabelFilterHelp = "Filter by source label (repeatable)";

// Fits records whose `id` is a single string; delete and move take lists and declare their own
// positional.
template <class R>
void id_positional(Fields<R>& f) {
    f.positional(&R::id, "id").required().help("Artifact ID");
}

// Returns the argument so that the caller can go on chaining: most verbs add the short name 'n',
// while read leaves it out.
template <class R>
Arg& limit_option(Fields<R>& f, const char* default_limit) {
    return f.option(&R::limit, "limit").default_value(default_limit);
}

// The option is typed as --label, once per value, while the member and key stay plural because the
// values gather in one list.
template <class R>
void labels_option(Fields<R>& f, const char* help) {
    f.option(&R::labels, "labels").long_name("label").short_name('l').help(help);
}

// Only force gets a short name. The dry-run help is passed in because each verb previews something
// different.
template <class R>
void force_and_dry_run(Fields<R>& f, const char* dry_run_help) {
    f.flag(&R::force, "force").short_name('f').help("Skip confirmation prompt");
    f.flag(&R::dry_run, "dry_run").help(dry_run_help);
}

}  // namespace

void declare_library_list(Fields<LibraryListArgs>& f) {
    limit_option(f, "20").short_name('n');
    f.option(&LibraryListArgs::source_type, "source_type")
        .long_name("type")
        .help("Filter by type: file, url, obsidian_note");
    // The states are named only in the help text; no list of choices is attached to the option
    // here.
    f.option(&LibraryListArgs::lifecycle_state, "lifecycle_state")
        .long_name("state")
        .help("Filter by state: ingested, parsed, chunked, indexed, error");
    labels_option(f, kLabelFilterHelp);
    add_space_options(f, space_resolved_help);
}

void declare_library_add(Fields<LibraryAddArgs>& f) {
    // At least one target is needed, and files and URLs may be mixed in one call, since both go
    // into the same list.
    f.positional(&LibraryAddArgs::target, "target").one_or_more().required().help("File path(s) or URL(s) to ingest");
    f.option(&LibraryAddArgs::comment, "comment").short_name('c').help("Comment about the artifact");
    labels_option(f, "Label to assign (repeatable)");
    add_space_options(f, space_resolved_help);
    // The help states the range, but the declaration does not enforce it. With 1.0 as 72 DPI, a
    // scale of 2.0 means 144 DPI.
    f.option(&LibraryAddArgs::pdf_render_scale, "pdf_render_scale")
        .help("Scanned-PDF vision render scale (0.5-2.0; 1.0 = 72 DPI)");
}

void declare_library_save_attachment(Fields<LibrarySaveAttachmentArgs>& f) {
    f.positional(&LibrarySaveAttachmentArgs::path, "path")
        .required()
        .help("Host-local file path selected by the user or host adapter");
    // All four identifiers are required, so a call that lacks one is stopped by the grammar and
    // the handler need not cope with a missing value.
    f.option(&LibrarySaveAttachmentArgs::provider, "provider").required();
    f.option(&LibrarySaveAttachmentArgs::thread_id, "thread_id").required();
    f.option(&LibrarySaveAttachmentArgs::message_id, "message_id").required();
    f.option(&LibrarySaveAttachmentArgs::attachment_id, "attachment_id").required();
    add_space_options(f);
}

void declare_library_show(Fields<LibraryShowArgs>& f) {
    id_positional(f);
    add_space_options(f, space_resolved_help);
}

void declare_library_read(Fields<LibraryReadArgs>& f) {
    id_positional(f);
    // Offset and limit both have defaults, so a read with only an ID starts at 0 with a limit of
    // 8000.
    f.option(&LibraryReadArgs::offset, "offset").default_value("0");
    limit_option(f, "8000");
    add_space_options(f, space_resolved_help);
}

void declare_library_search(Fields<LibrarySearchArgs>& f) {
    f.positional(&LibrarySearchArgs::query, "query").required().help("Search query");
    limit_option(f, "20").short_name('n');
    labels_option(f, kLabelFilterHelp);
    add_space_options(f, space_resolved_help);
}

void declare_library_delete(Fields<LibraryDeleteArgs>& f) {
    // Declared here and not through the shared helper, because this `id` collects several values.
    f.positional(&LibraryDeleteArgs::id, "id").one_or_more().required().help("Artifact ID(s) to delete");
    force_and_dry_run(f, "Preview what would be deleted without making changes");
    add_space_options(f, space_resolved_help);
}

void declare_library_move(Fields<LibraryMoveArgs>& f) {
    // May be empty, since a move can also take a whole source Space; which of the two was meant is
    // settled after parsing.
    f.positional(&LibraryMoveArgs::id, "id").zero_or_more().help("Artifact ID(s) to move");
    f.arg(&LibraryMoveArgs::target_space, target_space_option());
    f.arg(&LibraryMoveArgs::target_space_id, target_space_id_option());
    f.arg(&LibraryMoveArgs::all_in_space, all_in_space_option("artifact"));
    f.arg(&LibraryMoveArgs::all_in_space_id, all_in_space_id_option("artifact"));
    f.arg(&LibraryMoveArgs::exclude_source_ids, exclude_option("artifact", "exclude_source_ids"));
    force_and_dry_run(f, "Preview what would move without making changes");
    // The help differs from the other verbs because here the pair names where the artifacts come
    // from, not where they go.
    add_space_options(f, "Source Space name or alias, resolved once to an exact stored ID");
}

void declare_library_extract(Fields<LibraryExtractArgs>& f) {
    id_positional(f);
    f.flag(&LibraryExtractArgs::wait, "wait")
        .help("Wait until the queued extraction leaves Task Center or the source shows extracted memories");
    // The text "300" is read into a floating-point member, so a value such as 0.5 is accepted too.
    f.option(&LibraryExtractArgs::wait_timeout, "wait_timeout")
        .default_value("300")
        .help("Seconds to wait for --wait before returning");
    add_space_options(f);
}

void declare_library_search_chunks(Fields<LibrarySearchChunksArgs>& f) {
    id_positional(f);
    // Must stay after the ID: the first word is taken as the artifact and the second as the query.
    f.positional(&LibrarySearchChunksArgs::query, "query").required().help("Search query");
    limit_option(f, "5").short_name('n');
    add_space_options(f);
}

void declare_library_analyze(Fields<LibraryAnalyzeArgs>& f) {
    id_positional(f);
    // Typed once per column. When it is left out, the list is empty and the handler sends no
    // column member.
    f.option(&LibraryAnalyzeArgs::columns, "columns").long_name("column").help("Column name to analyze (repeatable)");
    add_space_options(f);
}

}  // namespace tolv::cli
