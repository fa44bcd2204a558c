// The arguments of every `skills` verb, each bound to its record's field. Each verb's arguments also
// form a group named after its record, which changes nothing in what is accepted.
#include "commands/skills/args.h"

namespace tolv::cli {
namespace {

// The public code host whose repositories, folders, files and gists `skills import` takes.
constexpr const char* import_host = "github.com";

// Works for any record with a skill_id field, as R is deduced from the Fields passed in. Verbs
// with a second positional call it first, which puts the skill ahead of the other value.
template <class R>
Arg& skill_id(Fields<R>& f) {
    return f.positional(&R::skill_id, "skill_id").required();
}

// Returns the argument so that a caller can chain its own help text, as import and eval-case
// delete do; the other verbs leave it without one.
template <class R>
Arg& yes(Fields<R>& f) {
    return f.flag(&R::yes, "yes").short_name('y');
}

// --body, --file and --stdin of replace-body and edit: at most one of them.
template <class R>
void content_sources(Fields<R>& f, const char* body_help, const char* file_help, const char* stdin_help) {
    // The three options make three pairs, each named from one side: --body names the other two and
    // --file names --stdin, so --stdin needs no conflict of its own. None is marked required, so
    // giving no source at all passes these declarations.
    f.option(&R::body, "body").conflicts_with("file").conflicts_with("stdin").help(body_help);
    f.option(&R::file, "file").conflicts_with("stdin").help(file_help);
    f.flag(&R::stdin, "stdin").help(stdin_help);
}

}  // namespace

// "all" is a stage value like the others, not the effect of leaving the option out, which gives
// "active".
void declare_skills_list(Fields<SkillsListArgs>& f) {
    f.command().hidden_alias("ls");
    f.option(&SkillsListArgs::stage, "stage")
        .choices({"active", "draft", "candidate", "promotable", "stale", "archived", "all"})
        .default_value("active")
        .help("Lifecycle stage (default: active; 'all' for everything)");
    f.option(&SkillsListArgs::limit, "limit").short_name('n').default_value("100");
}

// The task may be typed without quotes: `skills match fix the build` fills the field with three
// words.
void declare_skills_match(Fields<SkillsMatchArgs>& f) {
    f.positional(&SkillsMatchArgs::task, "task")
        .one_or_more()
        .required()
        .help("What you're about to do (multiple tokens joined)");
    f.option(&SkillsMatchArgs::limit, "limit").short_name('n').default_value("5");
}

// The skill is the one positional; the flag cuts the output down to the metadata.
void declare_skills_show(Fields<SkillsShowArgs>& f) {
    f.command().hidden_alias("cat");
    skill_id(f);
    f.flag(&SkillsShowArgs::no_body, "no_body").help("Metadata only, omit the SKILL.md body");
}

void declare_skills_import(Fields<SkillsImportArgs>& f) {
    // The constant is made a std::string first because two C strings cannot be added. The help
    // reads "github.com or gist link".
    f.positional(&SkillsImportArgs::url, "url").required().help(std::string(import_host) + " or gist link");
    f.flag(&SkillsImportArgs::force, "force").help("Import even if it looks like an existing active skill");
    yes(f).help("Confirm this commit-to-live change (required in agent/JSON context)");
}

// Only the name is required, so a skill can be declared with no material at all. The three
// repeatable options each fill a list of their own.
void declare_skills_create(Fields<SkillsCreateArgs>& f) {
    f.option(&SkillsCreateArgs::name, "name").required().help("What you call the skill");
    f.option(&SkillsCreateArgs::note, "note").help("When/why the AI should use it (the intent)");
    f.option(&SkillsCreateArgs::memory, "memory").help("Memory to build from (repeatable)");
    f.option(&SkillsCreateArgs::thread, "thread").help("Thread to build from (repeatable)");
    f.option(&SkillsCreateArgs::source, "source").help("Library source to build from (repeatable)");
    yes(f);
}

// The path and --all exclude each other, yet neither is required: with both left out, the verb
// lists what the server found, as the help says.
void declare_skills_enroll(Fields<SkillsEnrollArgs>& f) {
    f.positional(&SkillsEnrollArgs::path, "path")
        .conflicts_with("all")
        .help("A local skill directory or SKILL.md to upload; omit to list server-discovered skills");
    f.flag(&SkillsEnrollArgs::all, "all").help("Enroll every currently discoverable unmanaged skill");
    f.flag(&SkillsEnrollArgs::no_take_ownership, "no_take_ownership")
        .help("Keep server-discovered originals in place instead of taking ownership on activate");
    yes(f);
}

void declare_skills_sharpen(Fields<SkillsSharpenArgs>& f) {
    skill_id(f);
    // The range 1-8 stands in the help text alone; no bound is declared here, only the default of
    // 4.
    f.option(&SkillsSharpenArgs::rounds, "rounds").default_value("4").help("Max optimize rounds (1-8, default 4)");
}

// The skill id has to be declared before the instruction, which takes one word or more: in `refine
// abc make it shorter`, abc is the skill and the other three words are the instruction.
void declare_skills_refine(Fields<SkillsRefineArgs>& f) {
    skill_id(f);
    f.positional(&SkillsRefineArgs::instruction, "instruction")
        .one_or_more()
        .required()
        .help("What to change (multiple tokens joined)");
}

// The two flags are independent in the grammar: --strict does not switch --run on.
void declare_skills_eval(Fields<SkillsEvalArgs>& f) {
    skill_id(f);
    f.flag(&SkillsEvalArgs::run, "run").help("Run the benchmark now and show the verdict");
    f.flag(&SkillsEvalArgs::strict, "strict").help("With --run: the slower with/without comparison");
}

void declare_skills_eval_case_list(Fields<SkillsEvalCaseListArgs>& f) {
    skill_id(f);
}

void declare_skills_eval_case_add(Fields<SkillsEvalCaseAddArgs>& f) {
    skill_id(f);
    // An option and not a positional as in `match`, but it still takes several words after it.
    f.option(&SkillsEvalCaseAddArgs::task, "task")
        .one_or_more()
        .required()
        .help("The realistic task or near-miss query (multiple tokens joined)");
    // Checks look at the output of a positive case, and a negative one asserts that the skill
    // stays silent, so the two are kept from meeting.
    f.flag(&SkillsEvalCaseAddArgs::negative, "negative")
        .conflicts_with("checks_json")
        .help("Assert that production semantic routing must leave this Skill silent");
    f.option(&SkillsEvalCaseAddArgs::checks_json, "checks_json")
        .value_name("JSON")
        .help("JSON array of deterministic output checks for a positive case");
}

// Two required positionals, the skill and then the benchmark task; swapping the declarations would
// swap what the user has to type.
void declare_skills_eval_case_delete(Fields<SkillsEvalCaseDeleteArgs>& f) {
    skill_id(f);
    f.positional(&SkillsEvalCaseDeleteArgs::task_id, "task_id").required();
    yes(f).help("Confirm this benchmark mutation");
}

// Declared once for a record that several verbs share, so a change here reaches them all.
void declare_skills_id_yes(Fields<SkillsIdYesArgs>& f) {
    skill_id(f);
    yes(f);
}

// The alias "body" names the verb and is separate from the --body option that content_sources
// adds.
void declare_skills_replace_body(Fields<SkillsReplaceBodyArgs>& f) {
    f.command().hidden_alias("body");
    skill_id(f);
    content_sources(f, "Full SKILL.md content", "Read full SKILL.md content from a local file",
                    "Read full SKILL.md content from stdin");
    yes(f);
}

// Takes the same three sources as replace-body, plus the path that says which file of the bundle
// they are for.
void declare_skills_edit(Fields<SkillsEditArgs>& f) {
    skill_id(f);
    f.positional(&SkillsEditArgs::path, "path")
        .required()
        .help("Relative path in the bundle. Use SKILL.md to stage a reviewed body replacement");
    content_sources(f, "File content", "Read content from a local file", "Read content from stdin");
    yes(f);
}

// The reason is optional and --yes has no help text here, so only the skill id must be given.
void declare_skills_dismiss(Fields<SkillsDismissArgs>& f) {
    skill_id(f);
    f.option(&SkillsDismissArgs::reason, "reason").help("Why (recorded so it isn't re-suggested)");
    yes(f);
}

// The three free texts are not tied to the outcome: `completed` together with a failure text is
// accepted by these declarations.
void declare_skills_outcome(Fields<SkillsOutcomeArgs>& f) {
    skill_id(f);
    f.option(&SkillsOutcomeArgs::version, "version").required().help("The skill version you used");
    f.option(&SkillsOutcomeArgs::outcome, "outcome")
        .required()
        .choices({"completed", "completed_with_deviation", "failed", "abandoned"});
    f.option(&SkillsOutcomeArgs::deviations, "deviations").help("What you had to change");
    f.option(&SkillsOutcomeArgs::missing, "missing").help("A step the skill lacked");
    f.option(&SkillsOutcomeArgs::failure, "failure").help("Why it failed");
}

// The host is free text. The keys in the help are examples, and no list of choices limits it.
void declare_skills_connect(Fields<SkillsConnectArgs>& f) {
    f.positional(&SkillsConnectArgs::host, "host").required().help("Host key, e.g. claude / codex / hermes-agent");
    f.option(&SkillsConnectArgs::path, "path")
        .help("Custom config dir for a tool we didn't auto-detect (e.g. inside WSL)");
}

// The host is the only argument and stays plain text, as in connect.
void declare_skills_disconnect(Fields<SkillsHostArgs>& f) {
    f.positional(&SkillsHostArgs::host, "host").required();
}

}  // namespace tolv::cli
