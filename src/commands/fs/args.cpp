// The arguments of the nine `fs` verbs, each bound to its record's field.
#include "commands/fs/args.h"

namespace tolv::cli {

void declare_fs_capabilities(Command& command) {
    command.hidden_alias("caps");
}

void declare_fs_ls(Fields<FsLsArgs>& f) {
    f.positional(&FsLsArgs::path, "path").default_value("/");
    f.option(&FsLsArgs::limit, "limit").short_name('n').default_value("200");
    f.option(&FsLsArgs::cursor, "cursor");
    f.flag(&FsLsArgs::long_, "long").short_name('l').help("Show paths and hints");
}

void declare_fs_cat(Fields<FsCatArgs>& f) {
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

void declare_fs_stat(Fields<FsStatArgs>& f) {
    f.positional(&FsStatArgs::path, "path").required();
}

void declare_fs_find(Fields<FsFindArgs>& f) {
    f.positional(&FsFindArgs::path, "path").default_value("/memories");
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

void declare_fs_grep(Fields<FsGrepArgs>& f) {
    f.positional(&FsGrepArgs::query, "query").required();
    f.positional(&FsGrepArgs::path, "path").default_value("/memories");
    f.option(&FsGrepArgs::unit_type, "unit_type");
    f.option(&FsGrepArgs::limit, "limit").short_name('n').default_value("50");
    f.option(&FsGrepArgs::cursor, "cursor");
    f.flag(&FsGrepArgs::regex, "regex").short_name('E').help("Treat QUERY as a regular expression");
    f.flag(&FsGrepArgs::fixed_strings, "fixed_strings")
        .short_name('F')
        .conflicts_with("regex")
        .help("Treat QUERY as a literal string (default; ripgrep-style inverse of -E)");
    f.flag(&FsGrepArgs::case_sensitive, "case_sensitive").help("Force case-sensitive matching");
    f.flag(&FsGrepArgs::ignore_case, "ignore_case")
        .short_name('i')
        .conflicts_with("case_sensitive")
        .help("Case-insensitive matching (default; ripgrep-style, inverse of --case-sensitive)");
    f.flag(&FsGrepArgs::jsonl, "jsonl");
    f.flag(&FsGrepArgs::paths, "paths");
}

void declare_fs_recall(Fields<FsRecallArgs>& f) {
    f.positional(&FsRecallArgs::query, "query").required();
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

void declare_fs_write(Fields<FsWriteArgs>& f) {
    f.positional(&FsWriteArgs::path, "path").required();
    f.option(&FsWriteArgs::body, "body").conflicts_with("file").conflicts_with("stdin").help("Markdown body to write");
    f.option(&FsWriteArgs::file, "file").conflicts_with("stdin").help("Read markdown body from a local file");
    f.flag(&FsWriteArgs::stdin, "stdin").help("Read markdown body from stdin");
    f.option(&FsWriteArgs::frontmatter_json, "frontmatter_json").help("JSON object merged into frontmatter");
    f.option(&FsWriteArgs::record_version, "record_version").help("Optional optimistic record version");
}

void declare_fs_rm(Fields<FsRmArgs>& f) {
    f.positional(&FsRmArgs::path, "path").required();
    f.option(&FsRmArgs::space, "space").help("Existing Space name or alias to guard deletion");
    f.option(&FsRmArgs::space_id, "space_id").help("Existing Space id to guard deletion");
    f.flag(&FsRmArgs::force, "force").short_name('f').help("Skip confirmation");
}

}  // namespace tolv::cli
