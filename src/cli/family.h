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

struct Family {
    std::string_view name;
    std::span<const std::string_view> hidden_aliases = {};
    std::string_view about;
    std::string_view long_about = {};  // empty: none
    SubcommandNeed need;
    void (*declare)(Command& command) = nullptr;  // nullptr: no arguments
    Road road;
    // Reads the chosen record out of the family's matches and runs its handler; a reader's
    // `ReadError` is a command-line error.
    void (*run)(ArgMatches& matches, ::tolv::Context& context);
};

using Families = std::span<const Family* const>;

template <class F>
struct FieldsRecord;
template <class R>
struct FieldsRecord<void (*)(Fields<R>&)> {
    using type = R;
};

// The declaration of a command whose arguments are the fields of one record.
template <auto Declare>
void declare_fields_of(Command& command) {
    Fields<typename FieldsRecord<decltype(Declare)>::type> f{command};
    Declare(f);
}

// How a verb declares its arguments: on its command, or on the fields of the record its handler takes
// (`void declare_x(Fields<R>& f)`), the command being `f.command()`.
class Declare {
public:
    Declare(std::nullptr_t = nullptr) {}
    Declare(void (*declare)(Command& command)) : m_declare(reinterpret_cast<void (*)()>(declare)) {}
    template <class R>
    Declare(void (*declare)(Fields<R>& f))
        : m_declare(reinterpret_cast<void (*)()>(declare)), m_fields(declare_fields<R>) {}

    explicit operator bool() const { return m_declare != nullptr; }
    void operator()(Command& command) const {
        if (m_fields != nullptr) {
            m_fields(command, m_declare);
        } else {
            reinterpret_cast<void (*)(Command&)>(m_declare)(command);
        }
    }

private:
    template <class R>
    static void declare_fields(Command& command, void (*declare)()) {
        Fields<R> f{command};
        reinterpret_cast<void (*)(Fields<R>&)>(declare)(f);
    }

    void (*m_declare)() = nullptr;
    void (*m_fields)(Command& command, void (*declare)()) = nullptr;
};

struct Verb {
    std::string_view name;
    std::string_view about;
    Declare declare;  // none: no arguments
    void (*run)(ArgMatches& matches, ::tolv::Context& context);
    bool hidden = false;  // accepted, listed in no help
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
// A run that answers a missing verb with `usage` (a usage line) as the command's error.
void run_verb_or_usage(ArgMatches& matches, std::span<const Verb> verbs, std::string_view usage,
                       ::tolv::Context& context);
template <const auto& Verbs, const char* Usage>
void run_verb_or_usage(ArgMatches& matches, ::tolv::Context& context) {
    run_verb_or_usage(matches, Verbs, Usage, context);
}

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
