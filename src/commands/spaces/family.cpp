// The `spaces` family: its verbs in help order. Without a verb it lists.
#include "cli/family.h"
#include "cli/grammar/reading.h"
#include "commands/spaces/spaces.h"
#include "core/context.h"

namespace tolv {
namespace {

using cli::read_and_run;

void run_list(cli::ArgMatches&, Context& context) {
    spaces_list(context);
}
void run_enable(cli::ArgMatches&, Context& context) {
    spaces_set_enabled(true, context);
}
void run_disable(cli::ArgMatches&, Context& context) {
    spaces_set_enabled(false, context);
}

const cli::Verb verbs[] = {
    {"list", "List spaces (default)", nullptr, run_list},
    {"show", "Show one space profile", cli::declare_spaces_show, read_and_run<spaces_show>},
    {"create", "Create a space", cli::declare_spaces_create, read_and_run<spaces_create>},
    {"update", "Update a space profile", cli::declare_spaces_update, read_and_run<spaces_update>},
    {"merge", "Merge one space into another, preserving the source references as aliases", cli::declare_spaces_merge,
     read_and_run<spaces_merge>},
    {"delete", "Delete a space profile", cli::declare_spaces_delete, read_and_run<spaces_delete>},
    {"enable", "Turn on memory spaces", nullptr, run_enable},
    {"disable", "Turn off memory spaces (only when no extra spaces remain)", nullptr, run_disable},
};

void spaces_run(cli::ArgMatches& matches, Context& context) {
    if (cli::chosen_verb(matches, verbs) == nullptr) {
        spaces_list(context);
        return;
    }
    cli::run_verb(matches, verbs, context);
}

}  // namespace

extern const cli::Family spaces_family;
const cli::Family spaces_family{"spaces",
                                {},
                                "Manage shared memory-space profiles",
                                "",
                                cli::SubcommandNeed::Optional,
                                cli::declare_verbs_of<verbs>,
                                cli::Road::Client,
                                spaces_run};

}  // namespace tolv
