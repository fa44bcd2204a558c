// Grammar of `fs`: the file-system view of the store for agents and scripts. One record per verb,
// each declaring its arguments on its fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/grammar/fields.h"

namespace tolv::cli {

// `capabilities` (hidden alias `caps`): no arguments.
struct FsCapabilities {
    // There are no fields to compare, so two of these are equal in every case.
    bool operator==(const FsCapabilities&) const = default;
};

// Limits in these records start at 0 only as a member initializer; the value for an omitted option
// is the default_value given in declare, 200 here.
struct FsLsArgs {
    std::string path;
    std::uint32_t limit = 0;
    std::optional<std::string> cursor;
    bool long_ = false;  // `--long`/`-l`

    // Compares field by field, so a field added to the record takes part without a change here.
    bool operator==(const FsLsArgs&) const = default;
    // Ties each argument to its field through a member pointer. The builder type is a template
    // parameter, so the same declaration can serve whatever builder offers these calls.
    static void declare(auto& f) {
        f.positional(&FsLsArgs::path, "path").default_value("/");
        f.option(&FsLsArgs::limit, "limit").short_name('n').default_value("200");
        f.option(&FsLsArgs::cursor, "cursor");
        f.flag(&FsLsArgs::long_, "long").short_name('l').help("Show paths and hints");
    }
};

// Both line settings are optional rather than zero by default, because fs_cat sends a parameter
// only when it was given; an explicit 0 is therefore sent as 0.
struct FsCatArgs {
    std::string path;
    std::optional<std::uint32_t> line;
    std::optional<std::uint32_t> lines;
    // An empty selector is treated by fs_cat like an absent one and is not sent.
    std::optional<std::string> fragment;
    // Sent as raw=true when set; when unset the parameter is left out instead of being sent as
    // false.
    bool raw = false;
    bool frontmatter = false;  // shapes the output only; never sent

    bool operator==(const FsCatArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&FsCatArgs::path, "path").required();
        f.option(&FsCatArgs::line, "line").help("One-based line to start reading from");
        f.option(&FsCatArgs::lines, "lines").help("Number of lines to print");
        f.option(&FsCatArgs::fragment, "fragment")
            .help(
                "Fragment selector (format-aware reads). Python-parity `--fragment`; forwarded to the backend, which "
                "today answers that fragment selectors are a later ZAZ phase rather than silently ignoring it");
        f.flag(&FsCatArgs::raw, "raw").help("Request raw source bytes when supported");
        f.flag(&FsCatArgs::frontmatter, "frontmatter").help("Print frontmatter before the body");
    }
};

// The path has no default here, unlike in `ls`, so `fs stat` without one is refused.
struct FsStatArgs {
    std::string path;

    bool operator==(const FsStatArgs&) const = default;
    static void declare(auto& f) { f.positional(&FsStatArgs::path, "path").required(); }
};

// The filters are optional, so one that was not given stays distinct from one given as empty text.
struct FsFindArgs {
    std::string path;
    std::optional<std::string> type_;  // `--type`, sent as type
    std::optional<std::string> unit_type;
    std::optional<std::string> label;
    // Both time bounds are kept as plain text; the grammar declares no format for them and does
    // not compare one with the other.
    std::optional<std::string> since;
    std::optional<std::string> until;
    std::optional<std::string> mentions;
    std::uint32_t limit = 0;
    std::optional<std::string> cursor;
    // No conflict is declared between the two output flags, so both can be set at once and the
    // order of precedence is left to the code that prints the hits.
    bool jsonl = false;
    bool paths = false;

    bool operator==(const FsFindArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&FsFindArgs::path, "path").default_value("/memories");
        // The field carries a trailing underscore, so the option's long name and value name are
        // spelled out to keep it from showing on the command line.
        f.option(&FsFindArgs::type_, "type_").long_name("type").value_name("TYPE");
        f.option(&FsFindArgs::unit_type, "unit_type");
        f.option(&FsFindArgs::label, "label");
        f.option(&FsFindArgs::since, "since");
        f.option(&FsFindArgs::until, "until");
        f.option(&FsFindArgs::mentions, "mentions");
        f.option(&FsFindArgs::limit, "limit").short_name('n').default_value("50");
        f.option(&FsFindArgs::cursor, "cursor");
        f.flag(&FsFindArgs::jsonl, "jsonl").help("Print one JSON path hit per line");
        f.flag(&FsFindArgs::paths, "paths").help("Print paths only");
    }
};

// Two pairs of opposite flags share this record. Only `regex` and `case_sensitive` carry the
// choice; with neither set, matching is literal and ignores case.
struct FsGrepArgs {
    std::string query;
    std::string path;
    std::optional<std::string> unit_type;
    std::uint32_t limit = 0;
    std::optional<std::string> cursor;
    bool regex = false;
    // Restates the default (literal matching); only the grammar reads it, to refuse it with `regex`.
    bool fixed_strings = false;
    bool case_sensitive = false;
    // Restates the default (case-insensitive); only the grammar reads it, to refuse it with
    // `case_sensitive`.
    bool ignore_case = false;
    bool jsonl = false;
    bool paths = false;

    bool operator==(const FsGrepArgs&) const = default;
    static void declare(auto& f) {
        // Declared ahead of the path, so a single argument is taken as the query and the search
        // covers /memories.
        f.positional(&FsGrepArgs::query, "query").required();
        f.positional(&FsGrepArgs::path, "path").default_value("/memories");
        f.option(&FsGrepArgs::unit_type, "unit_type");
        f.option(&FsGrepArgs::limit, "limit").short_name('n').default_value("50");
        f.option(&FsGrepArgs::cursor, "cursor");
        f.flag(&FsGrepArgs::regex, "regex").short_name('E').help("Treat QUERY as a regular expression");
        // The conflict names the other argument by its declared field name, not by its option
        // spelling, so renaming `regex` means changing this text too. Giving -F together with -E
        // is refused.
        f.flag(&FsGrepArgs::fixed_strings, "fixed_strings")
            .short_name('F')
            .conflicts_with("regex")
            .help("Treat QUERY as a literal string (default; ripgrep-style inverse of -E)");
        f.flag(&FsGrepArgs::case_sensitive, "case_sensitive").help("Force case-sensitive matching");
        // Here -i means ignoring case, while in `recall` the same letter sets the root path.
        f.flag(&FsGrepArgs::ignore_case, "ignore_case")
            .short_name('i')
            .conflicts_with("case_sensitive")
            .help("Case-insensitive matching (default; ripgrep-style, inverse of --case-sensitive)");
        f.flag(&FsGrepArgs::jsonl, "jsonl");
        f.flag(&FsGrepArgs::paths, "paths");
    }
};

// Unlike `find` and `grep`, this has no cursor: the number of results is set by `k` alone, which
// is 20 when not given.
struct FsRecallArgs {
    std::string query;
    std::string path;  // `--in`/`-i`: the root recall is restricted to
    std::optional<std::string> unit_type;
    std::uint32_t k = 0;
    bool jsonl = false;
    bool paths = false;

    bool operator==(const FsRecallArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&FsRecallArgs::query, "query").required();
        // The path is an option here and not a positional, so the query is the only bare argument.
        // The field keeps the name `path`, as in the other verbs, while users type --in.
        f.option(&FsRecallArgs::path, "path")
            .long_name("in")
            .short_name('i')
            .default_value("/memories")
            .help("Restrict recall to this root");
        f.option(&FsRecallArgs::unit_type, "unit_type");
        f.option(&FsRecallArgs::k, "k").long_name("").short_name('k').default_value("20");
        f.flag(&FsRecallArgs::jsonl, "jsonl");
        f.flag(&FsRecallArgs::paths, "paths");
    }
};

// The body has three possible sources: inline text, a local file or standard input. The grammar
// refuses two at once but does not demand one, so a record with none of them can reach the
// handler.
struct FsWriteArgs {
    std::string path;
    std::optional<std::string> body;
    std::optional<std::string> file;
    bool stdin = false;
    std::optional<std::string> frontmatter_json;
    std::optional<std::string> record_version;  // text, never a number

    bool operator==(const FsWriteArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&FsWriteArgs::path, "path").required();
        // The three conflicts cover each pair of sources once: body with file and body with stdin
        // here, file with stdin on the next option. A fourth source would need a conflict with all
        // three.
        f.option(&FsWriteArgs::body, "body")
            .conflicts_with("file")
            .conflicts_with("stdin")
            .help("Markdown body to write");
        f.option(&FsWriteArgs::file, "file").conflicts_with("stdin").help("Read markdown body from a local file");
        f.flag(&FsWriteArgs::stdin, "stdin").help("Read markdown body from stdin");
        // Kept as raw text; nothing in the grammar checks that it is a JSON object, so that is
        // left to the code that uses it.
        f.option(&FsWriteArgs::frontmatter_json, "frontmatter_json").help("JSON object merged into frontmatter");
        f.option(&FsWriteArgs::record_version, "record_version").help("Optional optimistic record version");
    }
};

// Neither the Space name nor its id is required, and no conflict is declared between them, so the
// handler can receive none, one or both.
struct FsRmArgs {
    std::string path;
    std::optional<std::string> space;
    std::optional<std::string> space_id;
    bool force = false;

    bool operator==(const FsRmArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&FsRmArgs::path, "path").required();
        f.option(&FsRmArgs::space, "space").help("Existing Space name or alias to guard deletion");
        f.option(&FsRmArgs::space_id, "space_id").help("Existing Space id to guard deletion");
        // Off unless given, so skipping the confirmation takes an explicit -f or --force.
        f.flag(&FsRmArgs::force, "force").short_name('f').help("Skip confirmation");
    }
};

// Passed by hand in the family's verb table, because FsCapabilities has no `declare` member of its
// own to carry the alias.
void declare_fs_capabilities(Command& command);

}  // namespace tolv::cli
