#include "commands/wiki/args.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void declare_wiki_page(Command& page) {
    page.group("WikiPageArgs", {"kind", "id_or_name"});
    page.arg(Arg::positional("kind")
                 .value_name("KIND")
                 .choices({"entity", "crystal", "topic"})
                 .required()
                 .help("What kind of wiki page to render"));
    page.arg(Arg::positional("id_or_name")
                 .value_name("ID_OR_NAME")
                 .required()
                 .help("UUID/name for entity, id for crystal, integer community_id for topic"));
}

WikiPageArgs read_wiki_page(const ArgMatches& matches) {
    return WikiPageArgs{required_text(matches, "kind"), required_text(matches, "id_or_name")};
}

void declare_wiki_export(Command& export_command) {
    export_command.group("WikiExportArgs", {"output_dir"});
    export_command.arg(Arg::positional("output_dir")
                           .value_name("OUTPUT_DIR")
                           .help("Output directory (default: current working directory)"));
}

WikiExportArgs read_wiki_export(const ArgMatches& matches) {
    return WikiExportArgs{matches.get_text("output_dir")};
}

void declare_wiki_topics(Command& topics) {
    topics.group("WikiTopicsArgs", {"limit"});
    topics.arg(Arg::option("limit")
                   .short_name('n')
                   .long_name("limit")
                   .value_name("LIMIT")
                   .u32()
                   .default_value("20")
                   .help("Max topics to show"));
}

WikiTopicsArgs read_wiki_topics(const ArgMatches& matches) {
    return WikiTopicsArgs{required_u32(matches, "limit")};
}

}  // namespace tolv::cli
