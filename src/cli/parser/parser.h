// The command-line parser: declarations, matching, typed matches, errors and help.
//
// Grammar files declare a tree of `Command`s holding `Arg`s; `parse` matches the process arguments
// against it and returns either `ArgMatches` or a `ParseError` whose message is already rendered
// (help and version requests come back as errors of their own kinds, like every other outcome that
// is not a successful match). Help, usage and error texts are rendered from the same declarations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tolv::cli {

// ---------------------------------------------------------------------------------------------
// Declarations
// ---------------------------------------------------------------------------------------------

enum class ValueKind {
    Text,    // any valid UTF-8 text, the empty text included
    Bool,    // flags only (set true when present, false when absent)
    U8,
    U16,
    U32,
    U64,     // "+"? digits; no range besides the type's
    I64,
    F32,
    F64,
    Choice,  // one of a fixed, case-sensitive list of texts
};

enum class ArgAction {
    Set,      // one value, the argument may be given once (a second time is a conflict)
    Append,   // each occurrence appends its value(s)
    SetTrue,  // flag
};

class Arg;
class ArgMatches;
struct FieldType;

// Where an argument's values go in the record its command fills (cli/grammar/fields.h builds these):
// the record's type, the field's place in it and how the field reads the matches.
struct Binding {
    const void* record = nullptr;  // one address per record type
    std::size_t offset = 0;
    const FieldType* type = nullptr;
    void (*convert)() = nullptr;  // a converter's own function, when the field has one
};

struct FieldType {
    // Gives the argument the kind and action the field's type needs, where its declaration left the
    // default.
    void (*shape)(Arg& arg);
    // Reads the argument's matches into the field.
    void (*fill)(void* field, const ArgMatches& matches, std::string_view id, void (*convert)());
};

class Arg {
public:
    // An option: `--long`, `-s`, with one value unless it is a flag.
    static Arg option(std::string id);
    // A flag: `--long`/`-s`, no value, SetTrue.
    static Arg flag(std::string id);
    // A positional argument, matched in declaration order.
    static Arg positional(std::string id);

    Arg& long_name(std::string name);
    Arg& short_name(char name);
    Arg& visible_alias(std::string long_alias);  // shown in help as [aliases: --x]
    Arg& hidden_alias(std::string long_alias);   // accepted, never shown
    Arg& hidden_short_alias(char name);
    Arg& value_name(std::string name);           // default: the id in upper case
    Arg& help(std::string text);
    Arg& long_help(std::string text);            // shown by --help instead of help

    Arg& kind(ValueKind kind);                   // default Text (Bool for flags)
    Arg& text() { return kind(ValueKind::Text); }
    Arg& u8() { return kind(ValueKind::U8); }
    Arg& u16() { return kind(ValueKind::U16); }
    Arg& u32() { return kind(ValueKind::U32); }
    Arg& u64() { return kind(ValueKind::U64); }
    Arg& i64() { return kind(ValueKind::I64); }
    Arg& f32() { return kind(ValueKind::F32); }
    Arg& f64() { return kind(ValueKind::F64); }
    // Inclusive range for the integer kinds (U8/U16/U32/I64); without it the type's own range holds.
    Arg& range(std::int64_t low, std::int64_t high);
    Arg& choices(std::vector<std::string> values);  // kind Choice; help shows [possible values: ...]
    // The names of a closed value set (an enum's names): matched like `choices`, but a text that is
    // not valid UTF-8 is reported lossily as an invalid value of the set, not as invalid UTF-8.
    Arg& value_set(std::vector<std::string> names);

    Arg& action(ArgAction action);
    Arg& append() { return action(ArgAction::Append); }
    // Each occurrence's text is split at this character into several values (e.g. --weekdays mon,fri).
    Arg& value_delimiter(char delimiter);
    // Positionals: how many values. `num_args(2)` exactly two; `one_or_more()` 1..; default exactly one.
    Arg& num_args(std::size_t exact);
    Arg& one_or_more();
    Arg& zero_or_more();
    // Positionals: values may begin with "-", and once the first value is taken every later word is
    // a value too (pass-through of the rest of the line).
    Arg& trailing_var_arg();
    Arg& allow_hyphen_values();

    Arg& default_value(std::string text);  // parsed like typed input when absent; help [default: X]
    Arg& required(bool yes = true);
    Arg& required_unless_present(std::string other_id);
    Arg& conflicts_with(std::string other_id);  // works both ways
    Arg& requires_arg(std::string other_id);    // one way (`requires` is a keyword)
    Arg& global(bool yes = true);  // accepted at this command and at every depth below it
    Arg& hidden(bool yes = true);
    Arg& bind(Binding binding);  // see cli/grammar/fields.h

    // Read access for the matcher and the help renderer.
    struct Data;
    const Data& data() const { return *m_data; }

    Arg(const Arg& other);
    Arg& operator=(const Arg& other);
    Arg(Arg&&) noexcept;
    Arg& operator=(Arg&&) noexcept;
    ~Arg();

private:
    explicit Arg(std::string id);
    std::unique_ptr<Data> m_data;
};

class Command {
public:
    explicit Command(std::string name);

    Command& about(std::string text);
    Command& long_about(std::string text);       // shown by --help; -h and parent lists show about
    Command& version(std::string text);          // root only: enables -V/--version
    Command& hidden_alias(std::string name);
    Command& hidden(bool yes = true);            // accepted, listed in no help
    Command& arg(Arg arg);
    Command& subcommand(Command command);
    Command& subcommand_required(bool yes = true);
    Command& arg_required_else_help(bool yes = true);  // nothing after the name: show help
    // Disable the automatic `help` subcommand (it is added to every command with subcommands).
    Command& disable_help_subcommand(bool yes = true);
    // Declares the command's arguments and subcommands only when the matcher or the help renderer
    // reaches it, so a run declares the one family it uses, not every family's grammar. Name, about,
    // aliases and what the parent's help shows are set now.
    Command& declare_later(void (*declare)(Command&));
    // Runs a pending `declare_later` (once); the declarations are complete afterwards.
    void complete_declaration() const;

    const std::string& name() const;
    struct Data;
    const Data& data() const { return *m_data; }
    Data& data_mut() { return *m_data; }

    Command(const Command& other);
    Command& operator=(const Command& other);
    Command(Command&&) noexcept;
    Command& operator=(Command&&) noexcept;
    ~Command();

private:
    std::unique_ptr<Data> m_data;
};

// ---------------------------------------------------------------------------------------------
// Matches
// ---------------------------------------------------------------------------------------------

using Value = std::variant<std::string, bool, std::int64_t, std::uint64_t, double>;

enum class ValueSource { Default, CommandLine };

class ArgMatches {
public:
    // Whether the argument has values (from the command line or a default).
    bool contains(std::string_view id) const;
    std::optional<ValueSource> source(std::string_view id) const;

    // Typed access; each returns nothing when the argument is absent. Integers of every width are
    // stored as int64 (U64 as uint64), floats as double, texts and choices as text, flags as bool.
    // Asking for another kind than the argument holds is a fault of the grammar: std::logic_error.
    std::optional<std::string> get_text(std::string_view id) const;
    std::vector<std::string> get_texts(std::string_view id) const;  // every value, in order
    bool get_flag(std::string_view id) const;                        // false when absent
    std::optional<std::int64_t> get_int(std::string_view id) const;
    std::vector<std::int64_t> get_ints(std::string_view id) const;
    std::optional<std::uint64_t> get_u64(std::string_view id) const;
    std::optional<double> get_float(std::string_view id) const;

    // The chosen subcommand: its name as declared (aliases resolved) and its own matches.
    const std::string* subcommand_name() const;
    const ArgMatches* subcommand_matches() const;
    // Moves the subcommand out, as readers do; nullptr name when none.
    std::optional<std::pair<std::string, ArgMatches>> take_subcommand();

    // Fills `record` (whose type's tag is `record_type`) from the bound arguments of the command
    // matched; an argument bound to another record type is a fault of the grammar: std::logic_error.
    void fill_record(void* record, const void* record_type) const;

    // Used by the matcher.
    void push_value(const std::string& id, Value value, ValueSource source);
    void add_binding(const std::string& id, const Binding& binding);
    void set_subcommand(std::string name, ArgMatches matches);
    const std::vector<Value>* raw(std::string_view id) const;

    ArgMatches();
    ArgMatches(const ArgMatches&);
    ArgMatches& operator=(const ArgMatches&);
    ArgMatches(ArgMatches&&) noexcept;
    ArgMatches& operator=(ArgMatches&&) noexcept;
    ~ArgMatches();

private:
    struct Entry {
        std::vector<Value> values;
        ValueSource source = ValueSource::CommandLine;
    };
    std::map<std::string, Entry, std::less<>> m_args;
    std::vector<std::pair<std::string, Binding>> m_bindings;  // in declaration order
    std::string m_subcommand_name;
    std::unique_ptr<ArgMatches> m_subcommand;
};

// ---------------------------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------------------------

enum class ErrorKind {
    DisplayHelp,                               // -h, --help, `help [cmd...]`
    DisplayHelpOnMissingArgumentOrSubcommand,  // arg_required_else_help with nothing given
    DisplayVersion,
    ArgumentConflict,         // two exclusive arguments, or one given twice
    MissingRequiredArgument,
    MissingSubcommand,
    InvalidSubcommand,
    UnknownArgument,          // an unexpected option or word
    InvalidValue,             // a value outside a fixed list / value set, or a missing value
    ValueValidation,          // a number or float that does not parse or is out of range
    WrongNumberOfValues,
    TooManyValues,
    InvalidUtf8,
};

struct ParseError {
    ErrorKind kind = ErrorKind::UnknownArgument;
    // The text the user sees, ending with a line break: for help and version the help or version
    // text; otherwise "error: ..." + usage + the pointer to --help (see render_error).
    std::string message;
    // The offending argument(s): the token as typed (unknown argument), the word (unknown
    // subcommand), the rendered argument (missing required, invalid or missing value), the argument
    // that came second (conflict). Empty when the parser names none.
    std::vector<std::string> invalid_args;

    bool is_help_or_version() const {
        return kind == ErrorKind::DisplayHelp ||
               kind == ErrorKind::DisplayHelpOnMissingArgumentOrSubcommand ||
               kind == ErrorKind::DisplayVersion;
    }
};

// Matches argv (argv[0] is the program path; its file name is the program name shown in usage and
// help) against the tree.
std::variant<ArgMatches, ParseError> parse(const Command& root, const std::vector<std::string>& argv);

// The program name usage and help show: the file name of argv[0] when it is valid text, else
// `fallback` (the root command's name).
std::string program_name_of(const std::vector<std::string>& argv, std::string_view fallback);

// Renders an error found after matching (by a reader), against the root command: the "error:"
// heading, the message, the root's usage line and the pointer to --help.
ParseError render_error(const Command& root, std::string_view program_name, ErrorKind kind,
                        std::string_view message, std::vector<std::string> invalid_args = {});

// Help of the command at `path`, as -h (long_help=false) or --help. `path` names the subcommands
// from the root down; it may begin with the root's own name, aliases are accepted, and the walk
// stops at the first name that is not a subcommand.
std::string render_help(const Command& root, std::string_view program_name,
                        const std::vector<std::string>& path, bool long_help);

// "{program} memories search [OPTIONS] <QUERY>..." for the command at `path` (as for render_help).
std::string render_usage(const Command& root, std::string_view program_name,
                         const std::vector<std::string>& path);

// "--limit <N>", "-x", "<NAME>", "<NAME>...", "<NAME> <NAME>" (exactly two): how errors name an argument.
std::string render_arg(const Arg& arg);

// Jaro similarity as used for the "tip: a similar ..." suggestions; exposed for tests.
double jaro_similarity(std::string_view a, std::string_view b);
// The suggestion for `typed` among `candidates` (similarity > 0.7, most similar, ties to the later).
std::optional<std::string> did_you_mean(std::string_view typed, const std::vector<std::string>& candidates);

}  // namespace tolv::cli
