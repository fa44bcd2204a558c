// The `team` family: one verb so far, and a verb is required.
#include "cli/family.h"

#include "cli/grammar/reading.h"
#include "commands/team/args.h"
#include "commands/team/team.h"

namespace tolv {
namespace {

const cli::Verb team_verbs[] = {
    {"whoami", "Show who this API key acts as: name, role, workspace, and key kind", nullptr,
     cli::read_and_run<team_whoami>},
};

}  // namespace

extern const cli::Family team_family;
const cli::Family team_family{
    .name = "team",
    .about = "Team workspace \u2014 who this key acts as on the connected server",
    .need = cli::SubcommandNeed::Required,
    .declare = cli::declare_verbs_of<team_verbs>,
    .road = cli::Road::Client,
    .run = cli::run_verb_of<team_verbs>,
};

}  // namespace tolv
