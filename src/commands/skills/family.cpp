// The command family of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/skills.h"
#include "commands/skills/skills.h"
#include "core/context.h"
#include "core/streams.h"
#include <ostream>

namespace tolv {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};


using S = cli::SkillsCommand;

void route_eval_case(const cli::SkillsEvalCaseCommand& command, const ApiClient& c, bool j, Streams& io) {
    std::visit(Overloaded{
                   [&](const cli::SkillsEvalCaseListArgs& a) { skills_eval_case_list(a, c, j, io); },
                   [&](const cli::SkillsEvalCaseAddArgs& a) { skills_eval_case_add(a, c, j, io); },
                   [&](const cli::SkillsEvalCaseDeleteArgs& a) { skills_eval_case_delete(a, c, j, io); },
               },
               command);
}

void skills_run(cli::ArgMatches& matches, Context& context) {
    const cli::Skills record = cli::skills_from_arg_matches(matches);
    Streams& io = context.streams();
    const auto& skills = record;
    if (!skills.command) {
        // A listing of the verbs, not an error: the command succeeds.
        io.out << "tolv skills verbs: list, match, show, eval, eval-case, import, create, enroll, activate, "
                  "deactivate, archive, dismiss, sharpen, refine, apply, edit, outcome, hosts, connect, sync, "
                  "disconnect\n";
        return;
    }
    const ApiClient& c = context.client();
    const bool j = context.json();
    std::visit(Overloaded{
                   [&](const S::List& v) { skills_list(v.args, c, j, io); },
                   [&](const S::Match& v) { skills_match(v.args, c, j, io); },
                   [&](const S::Show& v) { skills_show(v.args, c, j, io); },
                   [&](const S::Import& v) { skills_import(v.args, c, j, io); },
                   [&](const S::Create& v) { skills_create(v.args, c, j, io); },
                   [&](const S::Enroll& v) { skills_enroll(v.args, c, j, io); },
                   [&](const S::Sharpen& v) { skills_sharpen(v.args, c, j, io); },
                   [&](const S::Refine& v) { skills_refine(v.args, c, j, io); },
                   [&](const S::Eval& v) { skills_eval(v.args, c, j, io); },
                   [&](const S::EvalCase& v) { route_eval_case(v.command, c, j, io); },
                   [&](const S::Apply& v) { skills_apply(v.args, c, j, io); },
                   [&](const S::ReplaceBody& v) { skills_replace_body(v.args, c, j, io); },
                   [&](const S::Edit& v) { skills_edit(v.args, c, j, io); },
                   [&](const S::Activate& v) { skills_set_stage(v.args, c, "activate", j, io); },
                   [&](const S::Deactivate& v) { skills_set_stage(v.args, c, "deactivate", j, io); },
                   [&](const S::Archive& v) { skills_set_stage(v.args, c, "archive", j, io); },
                   [&](const S::Dismiss& v) { skills_dismiss(v.args, c, j, io); },
                   [&](const S::Outcome& v) { skills_outcome(v.args, c, j, io); },
                   [&](const S::Hosts&) { skills_hosts(c, j, io); },
                   [&](const S::Connect& v) { skills_connect(v.args, c, j, io); },
                   [&](const S::Sync&) { skills_sync(c, j, io); },
                   [&](const S::Disconnect& v) { skills_disconnect(v.args, c, j, io); },
               },
               skills.command->value);
}

}  // namespace

extern const cli::Family skills_family;
const cli::Family skills_family{"skills", {}, "Discover, manage, and connect your AI skills", "", cli::SubcommandNeed::Optional, cli::skills_augment, cli::Road::Client, skills_run};

}  // namespace tolv
