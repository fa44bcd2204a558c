// The `skills` family: its verbs in help order, `eval-case` with its own. Without a verb it lists the
// verbs and succeeds.
#include "cli/family.h"

#include <array>
#include <iterator>
#include <string_view>
#include <utility>

#include "commands/skills/args.h"
#include "commands/skills/skill_hosts.h"
#include "commands/skills/skills.h"
#include "core/context.h"

namespace tolv {
namespace {

using cli::read_and_run;

// The three stage changes share one handler, told which verb ran.
void skills_activate(const cli::SkillsIdYesArgs& args, Context& context) {
    // The literal does more than name the verb: skills_set_stage uses it as the last segment of
    // the URL, to pick the confirmation text, and with a "d" added as the past tense in the
    // output.
    skills_set_stage("activate", args, context);
}
void skills_deactivate(const cli::SkillsIdYesArgs& args, Context& context) {
    skills_set_stage("deactivate", args, context);
}
void skills_archive(const cli::SkillsIdYesArgs& args, Context& context) {
    // stage_action has no test for this word; it is what its final return stands for.
    skills_set_stage("archive", args, context);
}

// One array feeds both the declaration and the dispatch of the nested verbs, so what is parsed and
// what is run can't drift apart. It is passed as a template argument by reference, which requires
// static storage, so it can't become a local.
const cli::Verb eval_case_verbs[] = {
    {"list", "List authored benchmark cases", cli::handler<skills_eval_case_list>},
    {"add", "Add one output or should-not-trigger case", cli::handler<skills_eval_case_add>},
    {"delete", "Delete one authored case by task id", cli::handler<skills_eval_case_delete>},
};

// Where a verb stands in the list `tolv skills` prints alone: grouped by what it is for, in table
// order within a group. `replace-body` is the exact form of `edit`, which the list names for both.
enum class Listed { Reading, Authoring, Lifecycle, Improving, Hosts, No };

// Keeps a verb and its place in the bare listing in one row. The parser and the dispatch never see
// the second field, because verbs copies out only the first.
struct SkillsVerb {
    cli::Verb verb;
    Listed listed;
};

// Row order matters twice: it is the help order, and the order within each group of the bare
// listing. A new verb needs one row here and nothing else in this table's users, as the array
// below takes its size from this one. It has to stay constexpr because that array is computed from
// it at compile time.
constexpr SkillsVerb skills_verbs[] = {
    {{"list", "List your skills", cli::handler<skills_list>}, Listed::Reading},
    {{"match", "Rank ACTIVE skills by relevance to a task you're about to do", cli::handler<skills_match>},
     Listed::Reading},
    {{"show", "Show a skill: metadata + its SKILL.md procedure", cli::handler<skills_show>}, Listed::Reading},
    {{"import", "Import a skill from a GitHub repo/folder/file or a gist", cli::handler<skills_import>},
     Listed::Authoring},
    {{"create", "Author a new skill from scratch (optionally from your work)", cli::handler<skills_create>},
     Listed::Authoring},
    {{"enroll", "List hand-written skills in your tools' dirs, or import one by path", cli::handler<skills_enroll>},
     Listed::Authoring},
    {{"sharpen", "Run the hardening loop: stage a proven-better version if one is found", cli::handler<skills_sharpen>},
     Listed::Improving},
    {{"refine", "Propose a sharper version with YOUR guidance", cli::handler<skills_refine>}, Listed::Improving},
    {{"eval", "Show a skill's proof (its benchmark), or run it now with --run", cli::handler<skills_eval>},
     Listed::Reading},
    {{"eval-case", "Author and manage benchmark cases", cli::declare_required_verbs_of<eval_case_verbs>,
      cli::run_verb_of<eval_case_verbs>},
     Listed::Reading},
    {{"apply", "Apply a staged improvement (from sharpen or a body edit)", cli::handler<skills_apply>},
     Listed::Improving},
    {{"replace-body", "Stage an exact replacement for SKILL.md", cli::handler<skills_replace_body>}, Listed::No},
    {{"edit", "Stage SKILL.md, or write one of a skill's asset files (scripts/references)", cli::handler<skills_edit>},
     Listed::Improving},
    {{"activate", "Publish a reviewed draft skill to active (live to your tools)", cli::handler<skills_activate>},
     Listed::Lifecycle},
    {{"deactivate", "Turn an active skill off (kept, just not materialized)", cli::handler<skills_deactivate>},
     Listed::Lifecycle},
    {{"archive", "Archive a compiled skill: draft or active (reversible)", cli::handler<skills_archive>},
     Listed::Lifecycle},
    {{"dismiss", "Discard a suggestion or just-created skill (candidate/promotable)", cli::handler<skills_dismiss>},
     Listed::Lifecycle},
    {{"outcome", "Report how a skill performed in use (feeds the eval loop)", cli::handler<skills_outcome>},
     Listed::Improving},
    {{"hosts", "Show AI tools on this machine and whether skills are connected", nullptr,
      cli::read_and_run<skills_hosts>},
     Listed::Hosts},
    {{"connect", "Connect your active skills into an AI tool's skills dir", cli::handler<skills_connect>},
     Listed::Hosts},
    {{"sync", "Refresh the client-owned Skill projection used with a remote server", nullptr,
      cli::read_and_run<skills_sync>},
     Listed::Hosts},
    {{"disconnect", "Remove our skill links/copies from an AI tool", cli::handler<skills_disconnect>}, Listed::Hosts},
};

// The verb table in help order, as the parser and the dispatch read it.
constexpr auto verbs = []<std::size_t... I>(std::index_sequence<I...>) {
    // The pack expands to one element per row, in row order, so the copy keeps the order of the
    // table.
    return std::array<cli::Verb, sizeof...(I)>{skills_verbs[I].verb...};
}
(std::make_index_sequence<std::size(skills_verbs)>());

// Prints the listing when the parser found no verb and otherwise passes the matches on to the
// chosen handler.
void skills_run(cli::ArgMatches& matches, Context& context) {
    if (cli::chosen_verb(matches, verbs) == nullptr) {
        // A listing of the verbs, not an error: the command succeeds.
        TextOut& out = context.out();
        out << "tolv skills verbs:";
        // Lives outside both loops so that only the very first name is preceded by a plain blank;
        // a comma follows across group borders too. The line starts "tolv skills verbs: list,
        // match, show, eval, eval-case, import".
        std::string_view separator = " ";
        // Walks the enumerators by their integer values, from Reading at 0 up to but not including
        // No at 5. Their order is thus the order of the groups, and No must remain last: a group
        // declared after it would not be printed.
        for (int group = 0; group < static_cast<int>(Listed::No); ++group) {
            // The whole table is scanned once per group, which is what gathers scattered rows:
            // eval stands after refine in the table but is listed right after show.
            for (const SkillsVerb& row : skills_verbs) {
                if (static_cast<int>(row.listed) == group) {
                    out << separator << row.verb.name;
                    separator = ", ";
                }
            }
        }
        out << '\n';
        return;
    }
    cli::run_verb(matches, verbs, context);
}

}  // namespace

// A const object at namespace scope has internal linkage by default. This declaration ahead of the
// definition makes it external, so that other source files can refer to it.
extern const cli::Family skills_family;
// The optional subcommand goes together with the no-verb branch in skills_run. Both declare and
// run draw on the same verbs array.
const cli::Family skills_family{
    .name = "skills",
    .about = "Discover, manage, and connect your AI skills",
    .need = cli::SubcommandNeed::Optional,
    .declare = cli::declare_verbs_of<verbs>,
    .road = cli::Road::Client,
    .run = skills_run,
};

}  // namespace tolv
