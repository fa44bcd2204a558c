// The arguments of every `skills` verb, each bound to its record's field. Each verb's arguments also
// form a group named after its record, which changes nothing in what is accepted.
#include "commands/skills/args.h"

namespace tolv::cli {
namespace {

// The public code host whose repositories, folders, files and gists `skills import` takes.
constexpr const char* import_host = "github.com";

template <class R>
Arg& skill_id(Fields<R>& f) {
    return f.positional(&R::skill_id, "skill_id").required();
}

template <class R>
Arg& yes(Fields<R>& f) {
    return f.flag(&R::yes, "yes").long_name("yes").short_name('y');
}

// --body, --file and --stdin of replace-body and edit: at most one of them.
template <class R>
void content_sources(Fields<R>& f, const char* body_help, const char* file_help, const char* stdin_help) {
    f.option(&R::body, "body").long_name("body").conflicts_with("file").conflicts_with("stdin").help(body_help);
    f.option(&R::file, "file").long_name("file").conflicts_with("stdin").help(file_help);
    f.flag(&R::stdin, "stdin").long_name("stdin").help(stdin_help);
}

}  // namespace

void declare_skills_list(Command& command) {
    Fields<SkillsListArgs> f{command};
    f.option(&SkillsListArgs::stage, "stage")
        .long_name("stage")
        .choices({"active", "draft", "candidate", "promotable", "stale", "archived", "all"})
        .default_value("active")
        .help("Lifecycle stage (default: active; 'all' for everything)");
    f.option(&SkillsListArgs::limit, "limit").long_name("limit").short_name('n').default_value("100");
}

void declare_skills_match(Command& command) {
    Fields<SkillsMatchArgs> f{command};
    f.positional(&SkillsMatchArgs::task, "task")
        .one_or_more()
        .required()
        .help("What you're about to do (multiple tokens joined)");
    f.option(&SkillsMatchArgs::limit, "limit").long_name("limit").short_name('n').default_value("5");
}

void declare_skills_show(Command& command) {
    Fields<SkillsShowArgs> f{command};
    skill_id(f);
    f.flag(&SkillsShowArgs::no_body, "no_body").long_name("no-body").help("Metadata only, omit the SKILL.md body");
}

void declare_skills_import(Command& command) {
    Fields<SkillsImportArgs> f{command};
    f.positional(&SkillsImportArgs::url, "url").required().help(std::string(import_host) + " or gist link");
    f.flag(&SkillsImportArgs::force, "force")
        .long_name("force")
        .help("Import even if it looks like an existing active skill");
    yes(f).help("Confirm this commit-to-live change (required in agent/JSON context)");
}

void declare_skills_create(Command& command) {
    Fields<SkillsCreateArgs> f{command};
    f.option(&SkillsCreateArgs::name, "name").long_name("name").required().help("What you call the skill");
    f.option(&SkillsCreateArgs::note, "note").long_name("note").help("When/why the AI should use it (the intent)");
    f.option(&SkillsCreateArgs::memory, "memory").long_name("memory").help("Memory to build from (repeatable)");
    f.option(&SkillsCreateArgs::thread, "thread").long_name("thread").help("Thread to build from (repeatable)");
    f.option(&SkillsCreateArgs::source, "source")
        .long_name("source")
        .help("Library source to build from (repeatable)");
    yes(f);
}

void declare_skills_enroll(Command& command) {
    Fields<SkillsEnrollArgs> f{command};
    f.positional(&SkillsEnrollArgs::path, "path")
        .conflicts_with("all")
        .help("A local skill directory or SKILL.md to upload; omit to list server-discovered skills");
    f.flag(&SkillsEnrollArgs::all, "all")
        .long_name("all")
        .help("Enroll every currently discoverable unmanaged skill");
    f.flag(&SkillsEnrollArgs::no_take_ownership, "no_take_ownership")
        .long_name("no-take-ownership")
        .help("Keep server-discovered originals in place instead of taking ownership on activate");
    yes(f);
}

void declare_skills_sharpen(Command& command) {
    Fields<SkillsSharpenArgs> f{command};
    skill_id(f);
    f.option(&SkillsSharpenArgs::rounds, "rounds")
        .long_name("rounds")
        .default_value("4")
        .help("Max optimize rounds (1-8, default 4)");
}

void declare_skills_refine(Command& command) {
    Fields<SkillsRefineArgs> f{command};
    skill_id(f);
    f.positional(&SkillsRefineArgs::instruction, "instruction")
        .one_or_more()
        .required()
        .help("What to change (multiple tokens joined)");
}

void declare_skills_eval(Command& command) {
    Fields<SkillsEvalArgs> f{command};
    skill_id(f);
    f.flag(&SkillsEvalArgs::run, "run").long_name("run").help("Run the benchmark now and show the verdict");
    f.flag(&SkillsEvalArgs::strict, "strict")
        .long_name("strict")
        .help("With --run: the slower with/without comparison");
}

void declare_skills_eval_case_list(Command& command) {
    Fields<SkillsEvalCaseListArgs> f{command};
    skill_id(f);
}

void declare_skills_eval_case_add(Command& command) {
    Fields<SkillsEvalCaseAddArgs> f{command};
    skill_id(f);
    f.option(&SkillsEvalCaseAddArgs::task, "task")
        .long_name("task")
        .one_or_more()
        .required()
        .help("The realistic task or near-miss query (multiple tokens joined)");
    f.flag(&SkillsEvalCaseAddArgs::negative, "negative")
        .long_name("negative")
        .conflicts_with("checks_json")
        .help("Assert that production semantic routing must leave this Skill silent");
    f.option(&SkillsEvalCaseAddArgs::checks_json, "checks_json")
        .long_name("checks-json")
        .value_name("JSON")
        .help("JSON array of deterministic output checks for a positive case");
}

void declare_skills_eval_case_delete(Command& command) {
    Fields<SkillsEvalCaseDeleteArgs> f{command};
    skill_id(f);
    f.positional(&SkillsEvalCaseDeleteArgs::task_id, "task_id").required();
    yes(f).help("Confirm this benchmark mutation");
}

void declare_skills_id_yes(Command& command) {
    Fields<SkillsIdYesArgs> f{command};
    skill_id(f);
    yes(f);
}

void declare_skills_replace_body(Command& command) {
    Fields<SkillsReplaceBodyArgs> f{command};
    skill_id(f);
    content_sources(f, "Full SKILL.md content", "Read full SKILL.md content from a local file",
                    "Read full SKILL.md content from stdin");
    yes(f);
}

void declare_skills_edit(Command& command) {
    Fields<SkillsEditArgs> f{command};
    skill_id(f);
    f.positional(&SkillsEditArgs::path, "path")
        .required()
        .help("Relative path in the bundle. Use SKILL.md to stage a reviewed body replacement");
    content_sources(f, "File content", "Read content from a local file", "Read content from stdin");
    yes(f);
}

void declare_skills_dismiss(Command& command) {
    Fields<SkillsDismissArgs> f{command};
    skill_id(f);
    f.option(&SkillsDismissArgs::reason, "reason").long_name("reason").help("Why (recorded so it isn't re-suggested)");
    yes(f);
}

void declare_skills_outcome(Command& command) {
    Fields<SkillsOutcomeArgs> f{command};
    skill_id(f);
    f.option(&SkillsOutcomeArgs::version, "version").long_name("version").required().help("The skill version you used");
    f.option(&SkillsOutcomeArgs::outcome, "outcome")
        .long_name("outcome")
        .required()
        .choices({"completed", "completed_with_deviation", "failed", "abandoned"});
    f.option(&SkillsOutcomeArgs::deviations, "deviations").long_name("deviations").help("What you had to change");
    f.option(&SkillsOutcomeArgs::missing, "missing").long_name("missing").help("A step the skill lacked");
    f.option(&SkillsOutcomeArgs::failure, "failure").long_name("failure").help("Why it failed");
}

void declare_skills_connect(Command& command) {
    Fields<SkillsConnectArgs> f{command};
    f.positional(&SkillsConnectArgs::host, "host").required().help("Host key, e.g. claude / codex / hermes-agent");
    f.option(&SkillsConnectArgs::path, "path")
        .long_name("path")
        .help("Custom config dir for a tool we didn't auto-detect (e.g. inside WSL)");
}

void declare_skills_disconnect(Command& command) {
    Fields<SkillsHostArgs> f{command};
    f.positional(&SkillsHostArgs::host, "host").required();
}

}  // namespace tolv::cli
