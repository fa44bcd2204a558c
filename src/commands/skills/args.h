// Grammar of `skills`: one record per verb and the declaration that binds each argument to its field.
// The multi-word values (`match` TASK, `refine` INSTRUCTION, `eval-case add --task`) keep
// their separate words; the handlers join them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/grammar/fields.h"

namespace tolv::cli {

// The public code host whose repositories, folders, files and gists `skills import` takes.
inline constexpr const char* import_host = "github.com";

// R is deduced from Fields<R>, so one template serves each record that has a skill_id member. A
// record without that member fails to compile at the call instead of binding nothing.
template <class R>
Arg& skill_id_positional(Fields<R>& f) {
    return f.positional(&R::skill_id, "skill_id").required();
}

// The record needs a bool named yes. The returned Arg lets the caller add a help text that fits
// its own verb.
template <class R>
Arg& yes_flag(Fields<R>& f) {
    return f.flag(&R::yes, "yes").short_name('y');
}

// --body, --file and --stdin of replace-body and edit: at most one of them.
template <class R>
void content_sources(Fields<R>& f, const char* body_help, const char* file_help, const char* stdin_help) {
    // Conflicts are written once per pair, from the option declared earlier: body with file, body
    // with stdin, file with stdin. A fourth source would need a conflict with each of these three.
    f.option(&R::body, "body").conflicts_with("file").conflicts_with("stdin").help(body_help);
    f.option(&R::file, "file").conflicts_with("stdin").help(file_help);
    f.flag(&R::stdin, "stdin").help(stdin_help);
}

// Holds the stage as the text that was chosen, not as an enumeration, so a new stage means a new
// entry in the choices below and no new type.
struct SkillsListArgs {
    std::string stage;
    // Zero is just what a bare SkillsListArgs holds. The 100 comes from default_value below, so a
    // record built by hand does not carry it.
    std::uint32_t limit = 0;

    // Compares member by member, so a field added to the record joins the comparison without a
    // change here.
    bool operator==(const SkillsListArgs&) const = default;
    static void declare(auto& f) {
        f.command().hidden_alias("ls");
        f.option(&SkillsListArgs::stage, "stage")
            .choices({"active", "draft", "candidate", "promotable", "stale", "archived", "all"})
            .default_value("active")
            .help("Lifecycle stage (default: active; 'all' for everything)");
        f.option(&SkillsListArgs::limit, "limit").short_name('n').default_value("100");
    }
};
// Same shape as the list record, a search value and a limit, but with a smaller default of 5.
struct SkillsMatchArgs {
    // One entry per typed word: `match fix the build` gives {"fix", "the", "build"}. An argument
    // quoted in the shell arrives as a single entry with its spaces.
    std::vector<std::string> task;
    std::uint32_t limit = 0;

    bool operator==(const SkillsMatchArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&SkillsMatchArgs::task, "task")
            .one_or_more()
            .required()
            .help("What you're about to do (multiple tokens joined)");
        f.option(&SkillsMatchArgs::limit, "limit").short_name('n').default_value("5");
    }
};
// no_body is stored in the negative, so the plain form of the verb, with the flag left out, shows
// the body.
struct SkillsShowArgs {
    std::string skill_id;
    bool no_body = false;

    bool operator==(const SkillsShowArgs&) const = default;
    static void declare(auto& f) {
        f.command().hidden_alias("cat");
        // The helper takes a Fields<R>&, so although `auto& f` looks open, f has to be a Fields of
        // this record or something derived from it.
        skill_id_positional(f);
        f.flag(&SkillsShowArgs::no_body, "no_body").help("Metadata only, omit the SKILL.md body");
    }
};
// Two separate consents: force concerns a likeness to an existing skill, yes the change itself.
// Neither sets the other.
struct SkillsImportArgs {
    std::string url;
    bool force = false;
    bool yes = false;

    bool operator==(const SkillsImportArgs&) const = default;
    static void declare(auto& f) {
        // import_host is a plain C string, so it is wrapped in std::string before the + can join
        // the two texts.
        f.positional(&SkillsImportArgs::url, "url").required().help(std::string(import_host) + " or gist link");
        f.flag(&SkillsImportArgs::force, "force").help("Import even if it looks like an existing active skill");
        yes_flag(f).help("Confirm this commit-to-live change (required in agent/JSON context)");
    }
};
// Of all the fields only the name must be given. The lists stay empty when their options are left
// out, and a handler can loop over them without testing for absence.
struct SkillsCreateArgs {
    std::string name;
    // Optional, so a note that was left out can be told from one given as empty text.
    std::optional<std::string> note;
    // Each use of the option adds to the list: --memory a --memory b gives {"a", "b"}. Thread and
    // source work the same way and keep their values apart.
    std::vector<std::string> memory;
    std::vector<std::string> thread;
    std::vector<std::string> source;
    bool yes = false;

    bool operator==(const SkillsCreateArgs&) const = default;
    static void declare(auto& f) {
        f.option(&SkillsCreateArgs::name, "name").required().help("What you call the skill");
        f.option(&SkillsCreateArgs::note, "note").help("When/why the AI should use it (the intent)");
        f.option(&SkillsCreateArgs::memory, "memory").help("Memory to build from (repeatable)");
        f.option(&SkillsCreateArgs::thread, "thread").help("Thread to build from (repeatable)");
        f.option(&SkillsCreateArgs::source, "source").help("Library source to build from (repeatable)");
        yes_flag(f);
    }
};
// Covers three ways of use: a path for one local skill, all for what the server discovered, and
// neither for a mere listing.
struct SkillsEnrollArgs {
    std::optional<std::string> path;
    bool all = false;
    bool no_take_ownership = false;
    bool yes = false;

    bool operator==(const SkillsEnrollArgs&) const = default;
    static void declare(auto& f) {
        // Stating the conflict on the path is enough to cover the pair, so the `all` flag below
        // does not repeat it.
        f.positional(&SkillsEnrollArgs::path, "path")
            .conflicts_with("all")
            .help("A local skill directory or SKILL.md to upload; omit to list server-discovered skills");
        f.flag(&SkillsEnrollArgs::all, "all").help("Enroll every currently discoverable unmanaged skill");
        // Has no conflict with the path, though its help speaks only of skills discovered by the
        // server.
        f.flag(&SkillsEnrollArgs::no_take_ownership, "no_take_ownership")
            .help("Keep server-discovered originals in place instead of taking ownership on activate");
        yes_flag(f);
    }
};
struct SkillsSharpenArgs {
    std::string skill_id;
    // Unsigned, so a negative count has no form here. The declared default is 4, while a record
    // built without parsing holds 0.
    std::uint32_t rounds = 0;

    bool operator==(const SkillsSharpenArgs&) const = default;
    static void declare(auto& f) {
        skill_id_positional(f);
        f.option(&SkillsSharpenArgs::rounds, "rounds").default_value("4").help("Max optimize rounds (1-8, default 4)");
    }
};
// The id is one string and the instruction a list of words, which is why the id has to come first
// on the command line.
struct SkillsRefineArgs {
    std::string skill_id;
    std::vector<std::string> instruction;

    bool operator==(const SkillsRefineArgs&) const = default;
    static void declare(auto& f) {
        skill_id_positional(f);
        // This positional takes one word or more, so another positional declared after it would
        // compete for the same words.
        f.positional(&SkillsRefineArgs::instruction, "instruction")
            .one_or_more()
            .required()
            .help("What to change (multiple tokens joined)");
    }
};
// With both flags false the verb has just the skill id to go on. strict only refines a run and can
// be true while run is false, a mix the handler has to expect.
struct SkillsEvalArgs {
    std::string skill_id;
    bool run = false;
    bool strict = false;

    bool operator==(const SkillsEvalArgs&) const = default;
    static void declare(auto& f) {
        skill_id_positional(f);
        f.flag(&SkillsEvalArgs::run, "run").help("Run the benchmark now and show the verdict");
        f.flag(&SkillsEvalArgs::strict, "strict").help("With --run: the slower with/without comparison");
    }
};
// Its own type although it holds one string, so that the verb has a record to bind its arguments
// to, like its siblings.
struct SkillsEvalCaseListArgs {
    std::string skill_id;

    bool operator==(const SkillsEvalCaseListArgs&) const = default;
    static void declare(auto& f) { skill_id_positional(f); }
};
// Describes one benchmark case, positive unless negative is set. The task words come from an
// option here, as the skill id is the only positional.
struct SkillsEvalCaseAddArgs {
    std::string skill_id;
    std::vector<std::string> task;
    bool negative = false;
    std::optional<std::string> checks_json;  // unparsed: the handler reads it

    bool operator==(const SkillsEvalCaseAddArgs&) const = default;
    static void declare(auto& f) {
        skill_id_positional(f);
        f.option(&SkillsEvalCaseAddArgs::task, "task")
            .one_or_more()
            .required()
            .help("The realistic task or near-miss query (multiple tokens joined)");
        // Excluding checks_json here means a parsed record does not hold both negative = true and
        // a checks text.
        f.flag(&SkillsEvalCaseAddArgs::negative, "negative")
            .conflicts_with("checks_json")
            .help("Assert that production semantic routing must leave this Skill silent");
        f.option(&SkillsEvalCaseAddArgs::checks_json, "checks_json")
            .value_name("JSON")
            .help("JSON array of deterministic output checks for a positive case");
    }
};
// Needs two ids, since a task is named within its skill. They are typed in the order of the
// declarations below.
struct SkillsEvalCaseDeleteArgs {
    std::string skill_id;
    std::string task_id;
    bool yes = false;

    bool operator==(const SkillsEvalCaseDeleteArgs&) const = default;
    static void declare(auto& f) {
        skill_id_positional(f);
        f.positional(&SkillsEvalCaseDeleteArgs::task_id, "task_id").required();
        yes_flag(f).help("Confirm this benchmark mutation");
    }
};
// Shared by apply, activate, deactivate and archive.
struct SkillsIdYesArgs {
    std::string skill_id;
    bool yes = false;

    bool operator==(const SkillsIdYesArgs&) const = default;
    // Both arguments come from the shared helpers, with no help text for --yes. Wording for one of
    // the four verbs cannot be added here without showing up in the others.
    static void declare(auto& f) {
        skill_id_positional(f);
        yes_flag(f);
    }
};
// body and file are optional and stdin is a flag, so a handler finds the chosen source by which of
// the three is filled. With none given, both optionals are empty and stdin is false.
struct SkillsReplaceBodyArgs {
    std::string skill_id;
    // Optional and not a plain string, so --body "" still counts as a source that was given.
    std::optional<std::string> body;
    std::optional<std::string> file;
    bool stdin = false;
    bool yes = false;

    bool operator==(const SkillsReplaceBodyArgs&) const = default;
    // These declarations need Fields of a record with body, file and stdin members, because
    // content_sources binds those names.
    static void declare(auto& f) {
        f.command().hidden_alias("body");
        skill_id_positional(f);
        content_sources(f, "Full SKILL.md content", "Read full SKILL.md content from a local file",
                        "Read full SKILL.md content from stdin");
        yes_flag(f);
    }
};
// The replace-body record with a path added. The fields keep the names body, file and stdin so
// that both records can go through content_sources.
struct SkillsEditArgs {
    std::string skill_id;
    std::string path;  // inside the skill's bundle, as typed
    std::optional<std::string> body;
    std::optional<std::string> file;
    bool stdin = false;
    bool yes = false;

    bool operator==(const SkillsEditArgs&) const = default;
    static void declare(auto& f) {
        skill_id_positional(f);
        // The skill id is declared above this, so the command line reads skill, then path. The
        // file option is the local source, while this is the place in the bundle.
        f.positional(&SkillsEditArgs::path, "path")
            .required()
            .help("Relative path in the bundle. Use SKILL.md to stage a reviewed body replacement");
        content_sources(f, "File content", "Read content from a local file", "Read content from stdin");
        yes_flag(f);
    }
};
// An omitted reason stays an empty optional and so differs from a reason given as empty text.
struct SkillsDismissArgs {
    std::string skill_id;
    std::optional<std::string> reason;
    bool yes = false;

    bool operator==(const SkillsDismissArgs&) const = default;
    static void declare(auto& f) {
        skill_id_positional(f);
        f.option(&SkillsDismissArgs::reason, "reason").help("Why (recorded so it isn't re-suggested)");
        yes_flag(f);
    }
};
// Reports how the use of one skill version went. The id, version and outcome are required; the
// three texts are optional and may be combined freely.
struct SkillsOutcomeArgs {
    std::string skill_id;
    // Signed and 64 bits wide. The 0 is not a fallback for the user: the option is required and
    // has no default.
    std::int64_t version = 0;
    std::string outcome;
    std::optional<std::string> deviations;
    std::optional<std::string> missing;
    std::optional<std::string> failure;

    bool operator==(const SkillsOutcomeArgs&) const = default;
    static void declare(auto& f) {
        skill_id_positional(f);
        f.option(&SkillsOutcomeArgs::version, "version").required().help("The skill version you used");
        // The choices limit the string to four spellings, so code that tells outcomes apart has to
        // compare against these exact words.
        f.option(&SkillsOutcomeArgs::outcome, "outcome")
            .required()
            .choices({"completed", "completed_with_deviation", "failed", "abandoned"});
        f.option(&SkillsOutcomeArgs::deviations, "deviations").help("What you had to change");
        f.option(&SkillsOutcomeArgs::missing, "missing").help("A step the skill lacked");
        f.option(&SkillsOutcomeArgs::failure, "failure").help("Why it failed");
    }
};
// hosts and sync take only the global options.
struct SkillsJsonOnlyArgs {
    // With no members, two of these records compare equal at all times. There is no declare
    // function, as there is nothing to bind.
    bool operator==(const SkillsJsonOnlyArgs&) const = default;
};
// The path stays empty when left out, so a handler can tell a given folder from the ordinary case.
struct SkillsConnectArgs {
    std::string host;
    std::optional<std::string> path;

    bool operator==(const SkillsConnectArgs&) const = default;
    static void declare(auto& f) {
        // Without a list of choices, an unknown host key passes this declaration and is left for
        // later code to judge.
        f.positional(&SkillsConnectArgs::host, "host").required().help("Host key, e.g. claude / codex / hermes-agent");
        f.option(&SkillsConnectArgs::path, "path")
            .help("Custom config dir for a tool we didn't auto-detect (e.g. inside WSL)");
    }
};
// disconnect
struct SkillsHostArgs {
    // Required below, so the empty text of a fresh record is not a value that stands for a default
    // host.
    std::string host;

    bool operator==(const SkillsHostArgs&) const = default;
    static void declare(auto& f) { f.positional(&SkillsHostArgs::host, "host").required(); }
};

}  // namespace tolv::cli
