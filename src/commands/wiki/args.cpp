// The arguments of the three `wiki` verbs, each bound to its record's field.
#include "commands/wiki/args.h"

namespace tolv::cli {

void declare_wiki_page(Fields<WikiPageArgs>& f) {
    // Declared before `id_or_name` because positionals fill in order: `wiki page topic 7` gives
    // kind `topic` and id `7`.
    f.positional(&WikiPageArgs::kind, "kind")
        .choices({"entity", "crystal", "topic"})
        .required()
        .help("What kind of wiki page to render");
    f.positional(&WikiPageArgs::id_or_name, "id_or_name")
        .required()
        .help("UUID/name for entity, id for crystal, integer community_id for topic");
}

void declare_wiki_export(Fields<WikiExportArgs>& f) {
    // Not required: when left out, the field stays empty and `wiki_export` takes the current
    // directory.
    f.positional(&WikiExportArgs::output_dir, "output_dir")
        .help("Output directory (default: current working directory)");
}

void declare_wiki_topics(Fields<WikiTopicsArgs>& f) {
    // The default is text parsed like a typed value; keep it equal to the record's own initial 20.
    f.option(&WikiTopicsArgs::limit, "limit").short_name('n').default_value("20").help("Max topics to show");
}

}  // namespace tolv::cli
