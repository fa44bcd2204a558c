/*
 * Declares the command line of `ask` and reads the parsed matches back into an `AskArgs`. The two
 * halves meet only through the argument ids, plain strings such as "space_id", so an id renamed in
 * `declare_ask` must be renamed in `read_ask` too.
 */
#include "commands/ask/args.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void declare_ask(Command& command) {
    command.group("AskArgs", {"question", "ephemeral", "space", "space_id"});
    // Not a pass-through: options may stand between the words, and a word that begins with "-"
    // goes after "--".
    command.arg(Arg::positional("question")
                    .value_name("QUESTION")
                    .one_or_more()
                    .append()
                    .required()
                    .help("Question to answer. Multiple words are joined with spaces"));
    command.arg(Arg::flag("ephemeral")
                    .long_name("ephemeral")
                    .help("Answer without writing the question and answer to Timeline"));
    // The conflict is declared on both options, so at most one of the two reaches the handler.
    command.arg(Arg::option("space")
                    .long_name("space")
                    .value_name("SPACE")
                    .conflicts_with("space_id")
                    .help("Space name or alias, resolved once to an exact stored ID"));
    // The id has an underscore and the typed option a hyphen; matches are read by the id.
    command.arg(Arg::option("space_id")
                    .long_name("space-id")
                    .value_name("SPACE_ID")
                    .conflicts_with("space")
                    .help("Exact stored Space ID"));
}

AskArgs read_ask(const ArgMatches& matches) {
    AskArgs args;
    args.question = matches.get_texts("question");
    // Tested before reading, so matches without this entry raise an error instead of passing for
    // false.
    if (!matches.contains("ephemeral")) {
        throw_missing_argument("ephemeral");
    }
    args.ephemeral = matches.get_flag("ephemeral");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

}  // namespace tolv::cli
