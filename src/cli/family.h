// A top-level command family as the program knows it: its name, aliases and help texts, whether it
// needs a subcommand, how its arguments are declared and how it runs. Each family defines one
// `Family` in its own folder; the program's list of families names them in help order.
//
// Inside a family, verbs come from one table of the same shape (`Verb`): name, about, declaration and
// run, where run fills the verb's record from the arguments its declaration binds and hands it to
// the handler.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "cli/grammar/fields.h"
#include "cli/parser/parser.h"

namespace tolv {
class Context;
}

namespace tolv::cli {

enum class SubcommandNeed {
    Required,  // a subcommand must follow; the name alone shows the command's help
    Optional,  // the family runs a default verb or prints a usage line without one
    None,      // no subcommands
};

// Whether the dispatcher builds the run's client before the family runs.
enum class Road {
    Client,      // every command of the family talks to the server: a bad connection setting fails it alike
    ClientLess,  // the command builds what it needs itself (connect, doctor, tui, serve)
    Mixed,       // the family decides per subcommand (config)
};

using Declare = void (*)(Command& command);
using Run = void (*)(ArgMatches& matches, ::tolv::Context& context);

struct Family {
    std::string_view name;
    std::span<const std::string_view> hidden_aliases = {};
    std::string_view about;
    std::string_view long_about = {};  // empty: none
    SubcommandNeed need;
    Declare declare = nullptr;  // nullptr: no arguments
    Road road;
    // Reads the chosen record out of the family's matches and runs its handler; a reader's
    // `ReadError` is a command-line error.
    Run run;
};

using Families = std::span<const Family* const>;

template <class Handler>
struct HandlerRecord;
template <class Args>
struct HandlerRecord<void (*)(const Args&, ::tolv::Context&)> {
    using type = Args;
};

// The run of a verb: the record its declaration binds (cli/grammar/fields.h), handed to `Handle`.
template <auto Handle>
void read_and_run(ArgMatches& matches, ::tolv::Context& context) {
    Handle(read_record<typename HandlerRecord<decltype(Handle)>::type>(matches), context);
}

// A verb known by its handler alone: the record the handler takes declares the verb's arguments and,
// filled from them, is handed to the handler.
struct Handled {
    Declare declare;
    Run run;
};
template <auto Handle>
inline constexpr Handled handler{declare_record<typename HandlerRecord<decltype(Handle)>::type>, read_and_run<Handle>};

// The run of a verb whose handler needs the run alone.
template <void (*Handle)(::tolv::Context&)>
void just(ArgMatches&, ::tolv::Context& context) {
    Handle(context);
}

struct Verb {
    constexpr Verb(std::string_view name, std::string_view about, Declare declare, Run run, bool hidden = false)
        : name(name), about(about), declare(declare), run(run), hidden(hidden) {}
    constexpr Verb(std::string_view name, std::string_view about, Handled handled, bool hidden = false)
        : Verb(name, about, handled.declare, handled.run, hidden) {}

    std::string_view name;
    std::string_view about;
    Declare declare;  // none: no arguments
    Run run;
    bool hidden;  // accepted, listed in no help
};

// Appends one subcommand per verb, in table (and help) order.
void declare_verbs(Command& command, std::span<const Verb> verbs);
// Runs the chosen verb; none chosen is the missing-subcommand error.
void run_verb(ArgMatches& matches, std::span<const Verb> verbs, ::tolv::Context& context);
// The chosen verb, or none when no verb was given.
const Verb* chosen_verb(const ArgMatches& matches, std::span<const Verb> verbs);

// The declaration and run of a command that is its table of verbs.
template <const auto& Verbs>
void declare_verbs_of(Command& command) {
    declare_verbs(command, Verbs);
}
template <const auto& Verbs>
void run_verb_of(ArgMatches& matches, ::tolv::Context& context) {
    run_verb(matches, Verbs, context);
}
// The same for a group whose bare name shows its help.
template <const auto& Verbs>
void declare_required_verbs_of(Command& command) {
    declare_verbs(command, Verbs);
    command.subcommand_required().arg_required_else_help();
}
// The same for a command that also has options of its own, the fields of `R`.
template <class R, const auto& Verbs>
void declare_record_and_verbs(Command& command) {
    declare_record<R>(command);
    declare_verbs(command, Verbs);
}
// The run of a command that runs `Otherwise` when no verb is given.
template <const auto& Verbs, Run Otherwise>
void run_verb_or(ArgMatches& matches, ::tolv::Context& context) {
    if (chosen_verb(matches, Verbs) == nullptr) {
        Otherwise(matches, context);
        return;
    }
    run_verb(matches, Verbs, context);
}
// The run of a handler with its record as initialised: what a command's bare name runs when it
// stands for one of its verbs given no arguments.
template <auto Handle>
void run_with_defaults(ArgMatches&, ::tolv::Context& context) {
    Handle(typename HandlerRecord<decltype(Handle)>::type{}, context);
}
// A run that answers a missing verb with `usage` (a usage line) as the command's error.
void run_verb_or_usage(ArgMatches& matches, std::span<const Verb> verbs, std::string_view usage,
                       ::tolv::Context& context);
template <const auto& Verbs, const char* Usage>
void run_verb_or_usage(ArgMatches& matches, ::tolv::Context& context) {
    run_verb_or_usage(matches, Verbs, Usage, context);
}

}  // namespace tolv::cli
