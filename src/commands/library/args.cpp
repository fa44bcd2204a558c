// The grammar of the `library` verbs: one declaration and one reader per record.
#include "commands/library/args.h"

#include "cli/grammar/reading.h"
#include "cli/grammar/space_options.h"
#include "commands/library/library_args.h"

namespace tolv::cli {
namespace {

constexpr const char* kSourceSpaceHelp = "Source Space name or alias, resolved once to an exact stored ID";
constexpr const char* kLabelFilterHelp = "Filter by source label (repeatable)";

Arg id_positional() {
    return Arg::positional("id").required().help("Artifact ID");
}

Arg limit_option(const char* default_limit, bool short_form = true) {
    Arg limit = Arg::option("limit").long_name("limit").u32().default_value(default_limit);
    if (short_form) {
        limit.short_name('n');
    }
    return limit;
}

Arg labels_option(const char* help) {
    return Arg::option("labels").long_name("label").short_name('l').append().help(help);
}

Arg force_flag() {
    return Arg::flag("force").long_name("force").short_name('f').help("Skip confirmation prompt");
}

// The Space pair every record ends with; only `--space` may carry a help text.
void add_library_space(Command& command, std::string space_help = {}) {
    add_space_options(command, std::move(space_help));
}

}  // namespace

void declare_library_list(Command& list) {
    list.group("LibraryListArgs", {"limit", "source_type", "lifecycle_state", "labels", "space", "space_id"});
    list.arg(limit_option("20"));
    list.arg(Arg::option("source_type").long_name("type").help("Filter by type: file, url, obsidian_note"));
    list.arg(Arg::option("lifecycle_state")
                 .long_name("state")
                 .help("Filter by state: ingested, parsed, chunked, indexed, error"));
    list.arg(labels_option(kLabelFilterHelp));
    add_library_space(list, space_resolved_help);
}

LibraryListArgs read_library_list(const ArgMatches& matches) {
    LibraryListArgs args;
    args.limit = required_u32(matches, "limit");
    args.source_type = matches.get_text("source_type");
    args.lifecycle_state = matches.get_text("lifecycle_state");
    args.labels = matches.get_texts("labels");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

void declare_library_add(Command& add) {
    add.group("LibraryAddArgs", {"target", "comment", "labels", "space", "space_id", "pdf_render_scale"});
    add.arg(Arg::positional("target").one_or_more().append().required().help("File path(s) or URL(s) to ingest"));
    add.arg(Arg::option("comment").long_name("comment").short_name('c').help("Comment about the artifact"));
    add.arg(labels_option("Label to assign (repeatable)"));
    add_library_space(add, space_resolved_help);
    add.arg(Arg::option("pdf_render_scale")
                .long_name("pdf-render-scale")
                .f32()
                .help("Scanned-PDF vision render scale (0.5-2.0; 1.0 = 72 DPI)"));
}

LibraryAddArgs read_library_add(const ArgMatches& matches) {
    LibraryAddArgs args;
    args.target = matches.get_texts("target");
    args.comment = matches.get_text("comment");
    args.labels = matches.get_texts("labels");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    if (const auto scale = matches.get_float("pdf_render_scale")) {
        args.pdf_render_scale = static_cast<float>(*scale);
    }
    return args;
}

void declare_library_save_attachment(Command& save) {
    save.group("LibrarySaveAttachmentArgs", {"path", "provider", "thread_id", "message_id", "attachment_id", "space",
                                             "space_id"});
    save.arg(Arg::positional("path").required().help("Host-local file path selected by the user or host adapter"));
    save.arg(Arg::option("provider").long_name("provider").required());
    save.arg(Arg::option("thread_id").long_name("thread-id").required());
    save.arg(Arg::option("message_id").long_name("message-id").required());
    save.arg(Arg::option("attachment_id").long_name("attachment-id").required());
    add_library_space(save);
}

LibrarySaveAttachmentArgs read_library_save_attachment(const ArgMatches& matches) {
    LibrarySaveAttachmentArgs args;
    args.path = required_text(matches, "path");
    args.provider = required_text(matches, "provider");
    args.thread_id = required_text(matches, "thread_id");
    args.message_id = required_text(matches, "message_id");
    args.attachment_id = required_text(matches, "attachment_id");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

void declare_library_show(Command& show) {
    show.group("LibraryShowArgs", {"id", "space", "space_id"});
    show.arg(id_positional());
    add_library_space(show, space_resolved_help);
}

LibraryShowArgs read_library_show(const ArgMatches& matches) {
    LibraryShowArgs args;
    args.id = required_text(matches, "id");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

void declare_library_read(Command& read) {
    read.group("LibraryReadArgs", {"id", "offset", "limit", "space", "space_id"});
    read.arg(id_positional());
    read.arg(Arg::option("offset").long_name("offset").u32().default_value("0"));
    read.arg(limit_option("8000", false));
    add_library_space(read, space_resolved_help);
}

LibraryReadArgs read_library_read(const ArgMatches& matches) {
    LibraryReadArgs args;
    args.id = required_text(matches, "id");
    args.offset = required_u32(matches, "offset");
    args.limit = required_u32(matches, "limit");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

void declare_library_search(Command& search) {
    search.group("LibrarySearchArgs", {"query", "limit", "labels", "space", "space_id"});
    search.arg(Arg::positional("query").required().help("Search query"));
    search.arg(limit_option("20"));
    search.arg(labels_option(kLabelFilterHelp));
    add_library_space(search, space_resolved_help);
}

LibrarySearchArgs read_library_search(const ArgMatches& matches) {
    LibrarySearchArgs args;
    args.query = required_text(matches, "query");
    args.limit = required_u32(matches, "limit");
    args.labels = matches.get_texts("labels");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

void declare_library_delete(Command& del) {
    del.group("LibraryDeleteArgs", {"id", "force", "dry_run", "space", "space_id"});
    del.arg(Arg::positional("id").one_or_more().append().required().help("Artifact ID(s) to delete"));
    del.arg(force_flag());
    del.arg(Arg::flag("dry_run").long_name("dry-run").help("Preview what would be deleted without making changes"));
    add_library_space(del, space_resolved_help);
}

LibraryDeleteArgs read_library_delete(const ArgMatches& matches) {
    LibraryDeleteArgs args;
    args.id = matches.get_texts("id");
    args.force = required_flag(matches, "force");
    args.dry_run = required_flag(matches, "dry_run");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

void declare_library_move(Command& move) {
    move.group("LibraryMoveArgs", {"id", "target_space", "target_space_id", "all_in_space", "all_in_space_id",
                                   "exclude_source_ids", "force", "dry_run", "space", "space_id"});
    move.arg(Arg::positional("id").zero_or_more().append().help("Artifact ID(s) to move"));
    move.arg(Arg::option("target_space")
                 .long_name("to-space")
                 .required_unless_present("target_space_id")
                 .conflicts_with("target_space_id")
                 .help("Target Space name or alias"));
    move.arg(Arg::option("target_space_id")
                 .long_name("to-space-id")
                 .conflicts_with("target_space")
                 .help("Exact target Space ID"));
    move.arg(Arg::option("all_in_space").long_name("all-in-space").help("Move every artifact in this source space"));
    move.arg(Arg::option("all_in_space_id")
                 .long_name("all-in-space-id")
                 .conflicts_with("all_in_space")
                 .help("Move every artifact in this exact source Space ID"));
    move.arg(Arg::option("exclude_source_ids")
                 .long_name("exclude")
                 .append()
                 .help("Artifact ID to keep when using --all-in-space (repeatable)"));
    move.arg(force_flag());
    move.arg(Arg::flag("dry_run").long_name("dry-run").help("Preview what would move without making changes"));
    add_library_space(move, kSourceSpaceHelp);
}

LibraryMoveArgs read_library_move(const ArgMatches& matches) {
    LibraryMoveArgs args;
    args.id = matches.get_texts("id");
    args.target_space = matches.get_text("target_space");
    args.target_space_id = matches.get_text("target_space_id");
    args.all_in_space = matches.get_text("all_in_space");
    args.all_in_space_id = matches.get_text("all_in_space_id");
    args.exclude_source_ids = matches.get_texts("exclude_source_ids");
    args.force = required_flag(matches, "force");
    args.dry_run = required_flag(matches, "dry_run");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

void declare_library_extract(Command& extract) {
    extract.group("LibraryExtractArgs", {"id", "wait", "wait_timeout", "space", "space_id"});
    extract.arg(id_positional());
    extract.arg(Arg::flag("wait").long_name("wait").help(
        "Wait until the queued extraction leaves Task Center or the source shows extracted memories"));
    extract.arg(Arg::option("wait_timeout")
                    .long_name("wait-timeout")
                    .f64()
                    .default_value("300")
                    .help("Seconds to wait for --wait before returning"));
    add_library_space(extract);
}

LibraryExtractArgs read_library_extract(const ArgMatches& matches) {
    LibraryExtractArgs args;
    args.id = required_text(matches, "id");
    args.wait = required_flag(matches, "wait");
    args.wait_timeout = required_float(matches, "wait_timeout");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

void declare_library_search_chunks(Command& search) {
    search.group("LibrarySearchChunksArgs", {"id", "query", "limit", "space", "space_id"});
    search.arg(id_positional());
    search.arg(Arg::positional("query").required().help("Search query"));
    search.arg(limit_option("5"));
    add_library_space(search);
}

LibrarySearchChunksArgs read_library_search_chunks(const ArgMatches& matches) {
    LibrarySearchChunksArgs args;
    args.id = required_text(matches, "id");
    args.query = required_text(matches, "query");
    args.limit = required_u32(matches, "limit");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

void declare_library_analyze(Command& analyze) {
    analyze.group("LibraryAnalyzeArgs", {"id", "columns", "space", "space_id"});
    analyze.arg(id_positional());
    analyze.arg(Arg::option("columns").long_name("column").append().help("Column name to analyze (repeatable)"));
    add_library_space(analyze);
}

LibraryAnalyzeArgs read_library_analyze(const ArgMatches& matches) {
    LibraryAnalyzeArgs args;
    args.id = required_text(matches, "id");
    args.columns = matches.get_texts("columns");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

}  // namespace tolv::cli
