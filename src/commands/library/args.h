// Records of `library` (aliases `s`, `lib`, `l`, `sources`): the documents and sources of the
// Library. Every record ends with the Space pair (`add` keeps its render scale after it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/grammar/fields.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {

// Each record is plain data: the parser fills it through the static declare function and a handler
// then reads it. Optional members tell an option that was not given from one given with a value,
// while required ones are plain strings or lists. Defaults stand twice, as a member's initial
// value and as text in its declaration, and the two must change together, or a record built in
// code would differ from a parsed one. The shared helpers come first and are templates over the
// record, so they bind whatever type the member of that name has.
inline constexpr const char* kLabelFilterHelp = "Filter by source label (repeatable)";

// Needs a member called `id` in the record; a record without one fails to compile when its declare
// function is used.
template <class R>
void id_positional(Fields<R>& f) {
    f.positional(&R::id, "id").required().help("Artifact ID");
}

// The default comes as text because it goes through the grammar like a typed value; the member's
// own type decides what it becomes.
template <class R>
Arg& limit_option(Fields<R>& f, const char* default_limit) {
    return f.option(&R::limit, "limit").default_value(default_limit);
}

// Only the help varies between callers, because labels filter in some verbs and are assigned in
// another.
template <class R>
void labels_option(Fields<R>& f, const char* help) {
    f.option(&R::labels, "labels").long_name("label").short_name('l').help(help);
}

// Both are flags without a value, so leaving them out keeps the record's false.
template <class R>
void force_and_dry_run(Fields<R>& f, const char* dry_run_help) {
    f.flag(&R::force, "force").short_name('f').help("Skip confirmation prompt");
    f.flag(&R::dry_run, "dry_run").help(dry_run_help);
}

// `library` without a verb lists with these defaults: limit 20 and no filter.
struct LibraryListArgs {
    // Has to equal the "20" declared below: the bare command uses this value and the explicit verb
    // uses the text.
    std::uint32_t limit = 20;
    // Stays empty when the option is absent, which differs from an option given with empty text.
    std::optional<std::string> source_type;
    std::optional<std::string> lifecycle_state;
    std::vector<std::string> labels;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    // Compares member by member, so a field added later takes part without further work.
    bool operator==(const LibraryListArgs&) const = default;
    // The `auto` parameter makes this a template, so its body is compiled for the builder type
    // that is passed in.
    static void declare(auto& f) {
        limit_option(f, "20").short_name('n');
        f.option(&LibraryListArgs::source_type, "source_type")
            .long_name("type")
            .help("Filter by type: file, url, obsidian_note");
        f.option(&LibraryListArgs::lifecycle_state, "lifecycle_state")
            .long_name("state")
            .help("Filter by state: ingested, parsed, chunked, indexed, error");
        labels_option(f, kLabelFilterHelp);
        add_space_options(f, space_resolved_help);
    }
};

struct LibraryAddArgs {
    std::vector<std::string> target;  // web addresses and local paths, one or more
    std::optional<std::string> comment;
    std::vector<std::string> labels;
    std::optional<std::string> space;
    std::optional<std::string> space_id;
    // Empty means that no scale was asked for, which the handler can tell from an explicit 1.0.
    std::optional<float> pdf_render_scale;  // the handler checks its range

    bool operator==(const LibraryAddArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&LibraryAddArgs::target, "target")
            .one_or_more()
            .required()
            .help("File path(s) or URL(s) to ingest");
        f.option(&LibraryAddArgs::comment, "comment").short_name('c').help("Comment about the artifact");
        labels_option(f, "Label to assign (repeatable)");
        add_space_options(f, space_resolved_help);
        f.option(&LibraryAddArgs::pdf_render_scale, "pdf_render_scale")
            .help("Scanned-PDF vision render scale (0.5-2.0; 1.0 = 72 DPI)");
    }
};

// The path and the four identifiers are plain strings because the grammar requires each of them;
// only the Space may be left out.
struct LibrarySaveAttachmentArgs {
    std::string path;
    std::string provider;
    std::string thread_id;
    std::string message_id;
    std::string attachment_id;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const LibrarySaveAttachmentArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&LibrarySaveAttachmentArgs::path, "path")
            .required()
            .help("Host-local file path selected by the user or host adapter");
        f.option(&LibrarySaveAttachmentArgs::provider, "provider").required();
        f.option(&LibrarySaveAttachmentArgs::thread_id, "thread_id").required();
        f.option(&LibrarySaveAttachmentArgs::message_id, "message_id").required();
        f.option(&LibrarySaveAttachmentArgs::attachment_id, "attachment_id").required();
        add_space_options(f);
    }
};

struct LibraryShowArgs {
    std::string id;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const LibraryShowArgs&) const = default;
    static void declare(auto& f) {
        id_positional(f);
        add_space_options(f, space_resolved_help);
    }
};

struct LibraryReadArgs {
    std::string id;
    // Unsigned, so positions run from 0 to 4294967295 and a negative one has no representation.
    std::uint32_t offset = 0;
    std::uint32_t limit = 8000;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const LibraryReadArgs&) const = default;
    static void declare(auto& f) {
        id_positional(f);
        f.option(&LibraryReadArgs::offset, "offset").default_value("0");
        limit_option(f, "8000");
        add_space_options(f, space_resolved_help);
    }
};

// Unlike the list record, this one has no type or state filter; labels and the Space are what
// narrows a search.
struct LibrarySearchArgs {
    std::string query;
    std::uint32_t limit = 20;
    std::vector<std::string> labels;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const LibrarySearchArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&LibrarySearchArgs::query, "query").required().help("Search query");
        limit_option(f, "20").short_name('n');
        labels_option(f, kLabelFilterHelp);
        add_space_options(f, space_resolved_help);
    }
};

struct LibraryDeleteArgs {
    // A list in spite of the singular name. It holds the values as typed; the delete handler trims
    // them and removes repeats before using them.
    std::vector<std::string> id;
    // Without it the handler refuses to delete, unless the output is JSON or the run is a dry run.
    bool force = false;
    bool dry_run = false;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const LibraryDeleteArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&LibraryDeleteArgs::id, "id").one_or_more().required().help("Artifact ID(s) to delete");
        force_and_dry_run(f, "Preview what would be deleted without making changes");
        add_space_options(f, space_resolved_help);
    }
};

// Exactly one of the two targets is given (the grammar demands it); the choice between ids and a whole
// source Space is the handler's.
struct LibraryMoveArgs {
    // Empty is a valid parse, because the all-in-Space members can name the source instead.
    std::vector<std::string> id;
    std::optional<std::string> target_space;
    std::optional<std::string> target_space_id;
    std::optional<std::string> all_in_space;
    std::optional<std::string> all_in_space_id;
    // Passed below by member pointer together with its key, because the name of this list is
    // specific to the record.
    std::vector<std::string> exclude_source_ids;
    bool force = false;
    bool dry_run = false;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const LibraryMoveArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&LibraryMoveArgs::id, "id").zero_or_more().help("Artifact ID(s) to move");
        // The targets, the whole-Space choices, both flags and the Space pair are declared nowhere
        // else in this record, so they depend on this one call. Renaming those members here
        // without adapting the shared helper would break the binding.
        add_bulk_move_options(f, "artifact", "exclude_source_ids", &LibraryMoveArgs::exclude_source_ids,
                              "Skip confirmation prompt", "Preview what would move without making changes");
    }
};

struct LibraryExtractArgs {
    std::string id;
    // While this is false the handler returns after queueing and never reads the timeout.
    bool wait = false;
    // A value of 0 or below is accepted as well; the handler turns it into a single polling cycle.
    double wait_timeout = 300.0;  // seconds, fractions kept
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const LibraryExtractArgs&) const = default;
    static void declare(auto& f) {
        id_positional(f);
        f.flag(&LibraryExtractArgs::wait, "wait")
            .help("Wait until the queued extraction leaves Task Center or the source shows extracted memories");
        f.option(&LibraryExtractArgs::wait_timeout, "wait_timeout")
            .default_value("300")
            .help("Seconds to wait for --wait before returning");
        add_space_options(f);
    }
};

struct LibrarySearchChunksArgs {
    std::string id;
    // Declared after the ID, so the order on the command line is artifact first, then query.
    std::string query;
    // Smaller than the 20 of the other searches; each match here prints up to 800 characters of
    // text.
    std::uint32_t limit = 5;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const LibrarySearchChunksArgs&) const = default;
    static void declare(auto& f) {
        id_positional(f);
        f.positional(&LibrarySearchChunksArgs::query, "query").required().help("Search query");
        limit_option(f, "5").short_name('n');
        add_space_options(f);
    }
};

struct LibraryAnalyzeArgs {
    std::string id;
    // Empty means that the request names no columns, which leaves the choice to the server's tool.
    std::vector<std::string> columns;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const LibraryAnalyzeArgs&) const = default;
    static void declare(auto& f) {
        id_positional(f);
        f.option(&LibraryAnalyzeArgs::columns, "columns")
            .long_name("column")
            .help("Column name to analyze (repeatable)");
        add_space_options(f);
    }
};

}  // namespace tolv::cli
