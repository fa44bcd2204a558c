// The `spaces` family: its verbs in help order. Without a verb it lists.
#include "cli/family.h"

#include "cli/grammar/reading.h"
#include "commands/spaces/spaces.h"
#include "core/context.h"

namespace tolv {
namespace {

// spaces_set_enabled takes a bool, which does not fit the runner signature used in the verb table,
// so each direction gets its own small adapter. The matches go unused.
void run_enable(cli::ArgMatches&, Context& context) {
    spaces_set_enabled(true, context);
}
void run_disable(cli::ArgMatches&, Context& context) {
    spaces_set_enabled(false, context);
}

// Verbs without arguments give nullptr followed by a runner; the others pass a single handler
// value in place of both.
const cli::Verb spaces_verbs[] = {
    {"list", "List spaces (default)", nullptr, cli::just<spaces_list>},
    {"show", "Show one space profile", cli::handler<spaces_show>},
    {"create", "Create a space", cli::handler<spaces_create>},
    {"update", "Update a space profile", cli::handler<spaces_update>},
    {"merge", "Merge one space into another, preserving the source references as aliases", cli::handler<spaces_merge>},
    {"delete", "Delete a space profile", cli::handler<spaces_delete>},
    {"enable", "Turn on memory spaces", nullptr, run_enable},
    {"disable", "Turn off memory spaces (only when no extra spaces remain)", nullptr, run_disable},
};

}  // namespace

// A const object at namespace scope has internal linkage by default. This extern declaration lets
// other translation units link to the definition below.
extern const cli::Family spaces_family;
// The Optional setting and the spaces_list fallback in run belong together: the first lets a bare
// `spaces` through, the second gives it something to do.
const cli::Family spaces_family{
    .name = "spaces",
    .about = "Manage shared memory-space profiles",
    .need = cli::SubcommandNeed::Optional,
    .declare = cli::declare_verbs_of<spaces_verbs>,
    .road = cli::Road::Client,
    .run = cli::run_verb_or<spaces_verbs, cli::just<spaces_list>>,
};

}  // namespace tolv
