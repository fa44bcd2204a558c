// A top-level command family as the program knows it: its name, aliases and help texts, whether it
// needs a subcommand, how its arguments are declared and how it runs. Each family defines one
// `Family` in its own folder; the program's list of families names them in help order.
//
// Inside a family, verbs come from one table of the same shape (`Verb`): name, about, declaration and
// run, where run fills the verb's record from the arguments its declaration binds and hands it to
// the handler.
#pragma once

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

struct Family {
    std::string_view name;
    std::span<const std::string_view> hidden_aliases;
    std::string_view about;
    std::string_view long_about;  // empty: none
    SubcommandNeed need;
    void (*declare)(Command& command);  // nullptr: no arguments
    Road road;
    // Reads the chosen record out of the family's matches and runs its handler; a reader's
    // `ReadError` is a command-line error.
    void (*run)(ArgMatches& matches, ::tolv::Context& context);
};

using Families = std::span<const Family* const>;

struct Verb {
    std::string_view name;
    std::string_view about;
    void (*declare)(Command& command);  // nullptr: no arguments
    void (*run)(ArgMatches& matches, ::tolv::Context& context);
    bool hidden = false;  // accepted, listed in no help
};

// Appends one subcommand per verb, in table (and help) order.
void declare_verbs(Command& command, std::span<const Verb> verbs);
// Runs the chosen verb; none chosen is the missing-subcommand error.
void run_verb(ArgMatches& matches, std::span<const Verb> verbs, ::tolv::Context& context);
// The chosen verb, or none when no verb was given.
const Verb* chosen_verb(const ArgMatches& matches, std::span<const Verb> verbs);

// The run of a command whose handler is not built yet: "tolv {command path} is not available in this
// build yet" as the command's error.
[[noreturn]] void verb_not_built(ArgMatches& matches, ::tolv::Context& context);

// The run of a verb whose handler is not built yet: its record is read (so the grammar is checked
// end to end), then the run ends with `verb_not_built`.
template <class Args, Args (*Read)(const ArgMatches&)>
void read_then_not_built(ArgMatches& matches, ::tolv::Context& context) {
    (void)Read(matches);
    verb_not_built(matches, context);
}

template <class Args>
void read_then_not_built(ArgMatches& matches, ::tolv::Context& context) {
    (void)read_record<Args>(matches);
    verb_not_built(matches, context);
}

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

}  // namespace tolv::cli
