// The `skills` family: its verbs in help order, `eval-case` with its own. Without a verb it lists the
// verbs and succeeds.
#include "cli/family.h"
#include "cli/grammar/reading.h"
#include "commands/skills/args.h"
#include "core/context.h"

namespace tolv {
namespace {

// A verb declared by name only, whose handler is not built yet.
template <class Args>
constexpr auto named = cli::read_then_not_built<Args, cli::read_nothing<Args>>;

const cli::Verb eval_case_verbs[] = {
    {"list", "", nullptr, named<cli::SkillsEvalCaseListArgs>},
    {"add", "", nullptr, named<cli::SkillsEvalCaseAddArgs>},
    {"delete", "", nullptr, named<cli::SkillsEvalCaseDeleteArgs>},
};

void eval_case_declare(cli::Command& command) {
    cli::declare_verbs(command, eval_case_verbs);
    command.subcommand_required().arg_required_else_help();
}

void eval_case_run(cli::ArgMatches& matches, Context& context) {
    cli::run_verb(matches, eval_case_verbs, context);
}

const cli::Verb verbs[] = {
    {"list", "", nullptr, named<cli::SkillsListArgs>},
    {"match", "", nullptr, named<cli::SkillsMatchArgs>},
    {"show", "", nullptr, named<cli::SkillsShowArgs>},
    {"import", "", nullptr, named<cli::SkillsImportArgs>},
    {"create", "", nullptr, named<cli::SkillsCreateArgs>},
    {"enroll", "", nullptr, named<cli::SkillsEnrollArgs>},
    {"sharpen", "", nullptr, named<cli::SkillsSharpenArgs>},
    {"refine", "", nullptr, named<cli::SkillsRefineArgs>},
    {"eval", "", nullptr, named<cli::SkillsEvalArgs>},
    {"eval-case", "", eval_case_declare, eval_case_run},
    {"apply", "", nullptr, named<cli::SkillsIdYesArgs>},
    {"replace-body", "", nullptr, named<cli::SkillsReplaceBodyArgs>},
    {"edit", "", nullptr, named<cli::SkillsEditArgs>},
    {"activate", "", nullptr, named<cli::SkillsIdYesArgs>},
    {"deactivate", "", nullptr, named<cli::SkillsIdYesArgs>},
    {"archive", "", nullptr, named<cli::SkillsIdYesArgs>},
    {"dismiss", "", nullptr, named<cli::SkillsDismissArgs>},
    {"outcome", "", nullptr, named<cli::SkillsOutcomeArgs>},
    {"hosts", "", nullptr, named<cli::SkillsHosts>},
    {"connect", "", nullptr, named<cli::SkillsConnectArgs>},
    {"sync", "", nullptr, named<cli::SkillsSync>},
    {"disconnect", "", nullptr, named<cli::SkillsHostArgs>},
};

void skills_declare(cli::Command& command) {
    cli::declare_verbs(command, verbs);
}

void skills_run(cli::ArgMatches& matches, Context& context) {
    if (cli::chosen_verb(matches, verbs) == nullptr) {
        // A listing of the verbs, not an error: the command succeeds.
        context.out() << "tolv skills verbs: list, match, show, eval, eval-case, import, create, enroll, activate, "
                         "deactivate, archive, dismiss, sharpen, refine, apply, edit, outcome, hosts, connect, sync, "
                         "disconnect\n";
        return;
    }
    cli::run_verb(matches, verbs, context);
}

}  // namespace

extern const cli::Family skills_family;
const cli::Family skills_family{"skills",
                                {},
                                "Discover, manage, and connect your AI skills",
                                "",
                                cli::SubcommandNeed::Optional,
                                skills_declare,
                                cli::Road::Client,
                                skills_run};

}  // namespace tolv
