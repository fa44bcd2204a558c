/*
 * Declares the `wiki` subcommands for the parser and turns its matches into a Wiki record.
 * wiki_augment attaches the declarations; after matching, wiki_from_arg_matches picks out the
 * chosen subcommand and read_subcommand builds the WikiCommand alternative for it. The two halves
 * are joined only by strings, so a subcommand name or argument id changed in a declaration must be
 * changed where it is read too.
 */
#include "cli/grammar/wiki.h"

#include <array>

#include "cli/grammar/defaults.h"
#include "cli/grammar/reading.h"

namespace tolv::cli {
namespace {

// Keep in step with the declarations and with the branches of read_subcommand: wiki_has_subcommand
// recognizes only what is listed here.
constexpr std::array<std::string_view, 3> subcommand_names{"page", "export", "topics"};

Command page_declaration() {
    Command page{"page"};
    page.group("WikiPageArgs", {"kind", "id_or_name"});
    page.arg(Arg::positional("kind")
                 .value_name("KIND")
                 .choices({"entity", "crystal", "topic"})
                 .required()
                 .help("What kind of wiki page to render"));
    // Declared as plain text whatever the kind, so this declaration does not tie a topic to an
    // integer id.
    page.arg(Arg::positional("id_or_name")
                 .value_name("ID_OR_NAME")
                 .required()
                 .help("UUID/name for entity, id for crystal, integer community_id for topic"));
    page.about("Render one wiki page as markdown");
    return page;
}

Command export_declaration() {
    Command export_command{"export"};
    export_command.group("WikiExportArgs", {"output_dir"});
    // Neither required nor given a default: an omitted directory stays an empty optional, and the
    // fallback named in the help is left to the code that uses the record.
    export_command.arg(Arg::positional("output_dir")
                           .value_name("OUTPUT_DIR")
                           .help("Output directory (default: current working directory)"));
    export_command.about("Build the wiki markdown ZIP and save it locally");
    return export_command;
}

Command topics_declaration() {
    Command topics{"topics"};
    topics.group("WikiTopicsArgs", {"limit"});
    // The default supplies the value that read_subcommand fetches when -n is omitted; the
    // initializer in WikiTopicsArgs plays no part there.
    topics.arg(Arg::option("limit")
                   .short_name('n')
                   .long_name("limit")
                   .value_name("LIMIT")
                   .u32()
                   .default_value(default_text(DefaultSlot::WikiTopicsLimit))
                   .help("Max topics to show"));
    topics.about("List wiki topic clusters");
    return topics;
}

WikiCommand read_subcommand(const std::string& name, const ArgMatches& matches) {
    if (name == "page") {
        return WikiPageArgs{required_text(matches, "kind"), required_text(matches, "id_or_name")};
    }
    if (name == "export") {
        return WikiExportArgs{matches.get_text("output_dir")};
    }
    if (name == "topics") {
        return WikiTopicsArgs{required_u32(matches, "limit")};
    }
    // Has to leave by exception, because no return follows it.
    throw_unrecognized_subcommand(name);
}

}  // namespace

void wiki_augment(Command& command) {
    command.group("Wiki", {});
    command.subcommand(page_declaration());
    command.subcommand(export_declaration());
    command.subcommand(topics_declaration());
}

bool wiki_has_subcommand(std::string_view name) {
    for (auto known : subcommand_names) {
        if (known == name) {
            return true;
        }
    }
    return false;
}

Wiki wiki_from_arg_matches(ArgMatches& matches) {
    Wiki record;
    if (auto sub = take_known_subcommand(matches, wiki_has_subcommand)) {
        record.command = read_subcommand(sub->first, sub->second);
    }
    return record;
}

}  // namespace tolv::cli
