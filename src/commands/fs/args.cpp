// The arguments of the nine `fs` verbs, each bound to its record's field.
#include "commands/fs/args.h"

namespace tolv::cli {

void declare_fs_capabilities(Command& command) {
    command.hidden_alias("caps");
}

void declare_fs_ls(Command& command) {
    Fields<FsLsArgs> f{command};
    f.positional(&FsLsArgs::path, "path").value_name("PATH").default_value("/");
    f.option(&FsLsArgs::limit, "limit").long_name("limit").short_name('n').value_name("LIMIT").default_value("200");
    f.option(&FsLsArgs::cursor, "cursor").long_name("cursor").value_name("CURSOR");
    f.flag(&FsLsArgs::long_, "long").long_name("long").short_name('l').help("Show paths and hints");
}

void declare_fs_cat(Command& command) {
    Fields<FsCatArgs> f{command};
    f.positional(&FsCatArgs::path, "path").value_name("PATH").required();
    f.option(&FsCatArgs::line, "line").long_name("line").value_name("LINE").help("One-based line to start reading from");
    f.option(&FsCatArgs::lines, "lines").long_name("lines").value_name("LINES").help("Number of lines to print");
    f.option(&FsCatArgs::fragment, "fragment")
        .long_name("fragment")
        .value_name("FRAGMENT")
        .help(
            "Fragment selector (format-aware reads). Python-parity `--fragment`; forwarded to the backend, which "
            "today answers that fragment selectors are a later ZAZ phase rather than silently ignoring it");
    f.flag(&FsCatArgs::raw, "raw").long_name("raw").help("Request raw source bytes when supported");
    f.flag(&FsCatArgs::frontmatter, "frontmatter").long_name("frontmatter").help("Print frontmatter before the body");
}

void declare_fs_stat(Command& command) {
    Fields<FsStatArgs> f{command};
    f.positional(&FsStatArgs::path, "path").value_name("PATH").required();
}

void declare_fs_find(Command& command) {
    Fields<FsFindArgs> f{command};
    f.positional(&FsFindArgs::path, "path").value_name("PATH").default_value("/memories");
    f.option(&FsFindArgs::type_, "type_").long_name("type").value_name("TYPE");
    f.option(&FsFindArgs::unit_type, "unit_type").long_name("unit-type").value_name("UNIT_TYPE");
    f.option(&FsFindArgs::label, "label").long_name("label").value_name("LABEL");
    f.option(&FsFindArgs::since, "since").long_name("since").value_name("SINCE");
    f.option(&FsFindArgs::until, "until").long_name("until").value_name("UNTIL");
    f.option(&FsFindArgs::mentions, "mentions").long_name("mentions").value_name("MENTIONS");
    f.option(&FsFindArgs::limit, "limit").long_name("limit").short_name('n').value_name("LIMIT").default_value("50");
    f.option(&FsFindArgs::cursor, "cursor").long_name("cursor").value_name("CURSOR");
    f.flag(&FsFindArgs::jsonl, "jsonl").long_name("jsonl").help("Print one JSON path hit per line");
    f.flag(&FsFindArgs::paths, "paths").long_name("paths").help("Print paths only");
}

void declare_fs_grep(Command& command) {
    Fields<FsGrepArgs> f{command};
    f.positional(&FsGrepArgs::query, "query").value_name("QUERY").required();
    f.positional(&FsGrepArgs::path, "path").value_name("PATH").default_value("/memories");
    f.option(&FsGrepArgs::unit_type, "unit_type").long_name("unit-type").value_name("UNIT_TYPE");
    f.option(&FsGrepArgs::limit, "limit").long_name("limit").short_name('n').value_name("LIMIT").default_value("50");
    f.option(&FsGrepArgs::cursor, "cursor").long_name("cursor").value_name("CURSOR");
    f.flag(&FsGrepArgs::regex, "regex").long_name("regex").short_name('E').help("Treat QUERY as a regular expression");
    f.flag(&FsGrepArgs::fixed_strings, "fixed_strings")
        .long_name("fixed-strings")
        .short_name('F')
        .conflicts_with("regex")
        .help("Treat QUERY as a literal string (default; ripgrep-style inverse of -E)");
    f.flag(&FsGrepArgs::case_sensitive, "case_sensitive")
        .long_name("case-sensitive")
        .help("Force case-sensitive matching");
    f.flag(&FsGrepArgs::ignore_case, "ignore_case")
        .long_name("ignore-case")
        .short_name('i')
        .conflicts_with("case_sensitive")
        .help("Case-insensitive matching (default; ripgrep-style, inverse of --case-sensitive)");
    f.flag(&FsGrepArgs::jsonl, "jsonl").long_name("jsonl");
    f.flag(&FsGrepArgs::paths, "paths").long_name("paths");
}

void declare_fs_recall(Command& command) {
    Fields<FsRecallArgs> f{command};
    f.positional(&FsRecallArgs::query, "query").value_name("QUERY").required();
    f.option(&FsRecallArgs::path, "path")
        .long_name("in")
        .short_name('i')
        .value_name("PATH")
        .default_value("/memories")
        .help("Restrict recall to this root");
    f.option(&FsRecallArgs::unit_type, "unit_type").long_name("unit-type").value_name("UNIT_TYPE");
    f.option(&FsRecallArgs::k, "k").short_name('k').value_name("K").default_value("20");
    f.flag(&FsRecallArgs::jsonl, "jsonl").long_name("jsonl");
    f.flag(&FsRecallArgs::paths, "paths").long_name("paths");
}

void declare_fs_write(Command& command) {
    Fields<FsWriteArgs> f{command};
    f.positional(&FsWriteArgs::path, "path").value_name("PATH").required();
    f.option(&FsWriteArgs::body, "body")
        .long_name("body")
        .value_name("BODY")
        .conflicts_with("file")
        .conflicts_with("stdin")
        .help("Markdown body to write");
    f.option(&FsWriteArgs::file, "file")
        .long_name("file")
        .value_name("FILE")
        .conflicts_with("stdin")
        .help("Read markdown body from a local file");
    f.flag(&FsWriteArgs::stdin, "stdin").long_name("stdin").help("Read markdown body from stdin");
    f.option(&FsWriteArgs::frontmatter_json, "frontmatter_json")
        .long_name("frontmatter-json")
        .value_name("FRONTMATTER_JSON")
        .help("JSON object merged into frontmatter");
    f.option(&FsWriteArgs::record_version, "record_version")
        .long_name("record-version")
        .value_name("RECORD_VERSION")
        .help("Optional optimistic record version");
}

void declare_fs_rm(Command& command) {
    Fields<FsRmArgs> f{command};
    f.positional(&FsRmArgs::path, "path").value_name("PATH").required();
    f.option(&FsRmArgs::space, "space")
        .long_name("space")
        .value_name("SPACE")
        .help("Existing Space name or alias to guard deletion");
    f.option(&FsRmArgs::space_id, "space_id")
        .long_name("space-id")
        .value_name("SPACE_ID")
        .help("Existing Space id to guard deletion");
    f.flag(&FsRmArgs::force, "force").long_name("force").short_name('f').help("Skip confirmation");
}

}  // namespace tolv::cli
