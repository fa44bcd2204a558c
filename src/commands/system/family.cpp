// The command families of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/key.h"
#include "commands/system/system.h"
#include "core/context.h"

namespace tolv {
namespace {

// The parser's matches hold nothing this command needs, so they stay unnamed; the context is taken
// apart here and the handler gets only the parts it uses.
void status_run(cli::ArgMatches&, Context& context) {
    status_show(context.client(), context.url_source(), context.json(), context.streams());
}

void stats_run(cli::ArgMatches&, Context& context) {
    stats_show(context.client(), context.json(), context.streams());
}

// Turns the matches into a typed record first, so key_command works on KeyArgs and not on the
// parser's own type.
void key_run(cli::ArgMatches& matches, Context& context) {
    const cli::KeyArgs record = cli::key_from_arg_matches(matches);
    key_command(record, context.client(), context.json(), context.streams());
}

}  // namespace

// A const at namespace scope has internal linkage by default; this declaration comes first so that
// the definition below can be reached from other files.
extern const cli::Family status_family;
const cli::Family status_family{"status", {}, "Server health + version", "", cli::SubcommandNeed::None, nullptr, cli::Road::Client, status_run};

extern const cli::Family stats_family;
const cli::Family stats_family{"stats", {}, "Database statistics", "", cli::SubcommandNeed::None, nullptr, cli::Road::Client, stats_run};

extern const cli::Family key_family;
// key_augment fills the slot that is null for the two families above, and key_run reads the
// arguments back with key_from_arg_matches.
const cli::Family key_family{"key", {}, "Show or rotate the Farlink API key", "", cli::SubcommandNeed::None, cli::key_augment, cli::Road::Client, key_run};

}  // namespace tolv
