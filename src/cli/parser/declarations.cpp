// The builders of `Arg` and `Command`. Declaring is done on every run for the whole tree, so each
// call only stores what it is given: no checks, no derived data.
#include <utility>

#include "cli/parser/data.h"
#include "cli/parser/text.h"

namespace tolv::cli {

// ---------------------------------------------------------------------------------------------
// Arg
// ---------------------------------------------------------------------------------------------

bool Arg::Data::matches_long(std::string_view name) const {
    // The emptiness check keeps an argument with no long name from matching an empty word. The
    // aliases below have no such check, so they must not be declared empty.
    if (!long_name.empty() && long_name == name) {
        return true;
    }
    for (const auto& alias : visible_aliases) {
        if (alias == name) {
            return true;
        }
    }
    for (const auto& alias : hidden_aliases) {
        if (alias == name) {
            return true;
        }
    }
    return false;
}

// Zero means "no short name" and must not match a zero character. The hidden short aliases are
// single characters kept in one string: "ab" answers to 'a' and to 'b'.
bool Arg::Data::matches_short(char name) const {
    return (short_name != 0 && short_name == name) || hidden_short_aliases.find(name) != std::string::npos;
}

// For example, the id "output_dir" without a declared value name is shown as "OUTPUT_DIR".
std::string Arg::Data::shown_value_name() const {
    return value_name.empty() ? ascii_upper(id) : value_name;
}

Arg::Arg(std::string id) : m_data(std::make_unique<Data>()) {
    m_data->id = std::move(id);
}

// Relies on the initial values in Data: a text argument with action Set, not positional.
Arg Arg::option(std::string id) {
    return Arg(std::move(id));
}

// These settings match what action(ArgAction::SetTrue) applies, so a change to one belongs in the
// other.
Arg Arg::flag(std::string id) {
    Arg arg(std::move(id));
    arg.m_data->action = ArgAction::SetTrue;
    arg.m_data->kind = ValueKind::Bool;
    arg.m_data->min_values = 0;
    arg.m_data->max_values = 0;
    return arg;
}

Arg Arg::positional(std::string id) {
    Arg arg(std::move(id));
    arg.m_data->positional = true;
    return arg;
}

Arg& Arg::long_name(std::string name) {
    m_data->long_name = std::move(name);
    return *this;
}

Arg& Arg::short_name(char name) {
    m_data->short_name = name;
    return *this;
}

Arg& Arg::visible_alias(std::string long_alias) {
    m_data->visible_aliases.push_back(std::move(long_alias));
    return *this;
}

Arg& Arg::hidden_alias(std::string long_alias) {
    m_data->hidden_aliases.push_back(std::move(long_alias));
    return *this;
}

Arg& Arg::hidden_short_alias(char name) {
    m_data->hidden_short_aliases.push_back(name);
    return *this;
}

Arg& Arg::value_name(std::string name) {
    m_data->value_name = std::move(name);
    return *this;
}

Arg& Arg::help(std::string text) {
    m_data->help = std::move(text);
    return *this;
}

Arg& Arg::long_help(std::string text) {
    m_data->long_help = std::move(text);
    m_data->has_long_help = true;
    return *this;
}

Arg& Arg::bind(Binding binding) {
    m_data->binding = binding;
    return *this;
}

Arg& Arg::kind(ValueKind kind) {
    m_data->kind = kind;
    return *this;
}

// The separate has_range mark is needed because 0 to 0 is also the initial state of the bounds.
Arg& Arg::range(std::int64_t low, std::int64_t high) {
    m_data->has_range = true;
    m_data->low = low;
    m_data->high = high;
    return *this;
}

// Sets the kind along with the list; a later kind() call would replace Choice and leave the list
// in place.
Arg& Arg::choices(std::vector<std::string> values) {
    m_data->kind = ValueKind::Choice;
    m_data->choices = std::move(values);
    return *this;
}

Arg& Arg::value_set(std::vector<std::string> names) {
    choices(std::move(names));
    m_data->value_set = true;
    return *this;
}

// Switching to SetTrue also changes the kind and the value counts, but switching away does not
// restore them: a flag given action Set keeps kind Bool and counts of 0.
Arg& Arg::action(ArgAction action) {
    m_data->action = action;
    if (action == ArgAction::SetTrue) {
        m_data->kind = ValueKind::Bool;
        m_data->min_values = 0;
        m_data->max_values = 0;
    }
    return *this;
}

Arg& Arg::value_delimiter(char delimiter) {
    m_data->delimiter = delimiter;
    return *this;
}

// num_args, one_or_more and zero_or_more write the same two fields, so the last call wins.
Arg& Arg::num_args(std::size_t exact) {
    m_data->min_values = exact;
    m_data->max_values = exact;
    return *this;
}

// The unbounded maximum is what is_multi_positional tests for on positionals.
Arg& Arg::one_or_more() {
    m_data->min_values = 1;
    m_data->max_values = unbounded_values;
    return *this;
}

Arg& Arg::zero_or_more() {
    m_data->min_values = 0;
    m_data->max_values = unbounded_values;
    return *this;
}

// Turns on hyphen values as well, so a separate allow_hyphen_values call adds nothing.
Arg& Arg::trailing_var_arg() {
    m_data->trailing_var_arg = true;
    m_data->allow_hyphen_values = true;
    return *this;
}

Arg& Arg::allow_hyphen_values() {
    m_data->allow_hyphen_values = true;
    return *this;
}

// has_default keeps an empty default text distinct from no default at all.
Arg& Arg::default_value(std::string text) {
    m_data->has_default = true;
    m_data->default_value = std::move(text);
    return *this;
}

Arg& Arg::required(bool yes) {
    m_data->required = yes;
    return *this;
}

// Repeated calls add to the list instead of replacing it, as with conflicts_with and requires_arg.
// The texts are argument ids, not option spellings.
Arg& Arg::required_unless_present(std::string other_id) {
    m_data->required_unless_present.push_back(std::move(other_id));
    return *this;
}

Arg& Arg::conflicts_with(std::string other_id) {
    m_data->conflicts_with.push_back(std::move(other_id));
    return *this;
}

Arg& Arg::requires_arg(std::string other_id) {
    m_data->requires_args.push_back(std::move(other_id));
    return *this;
}

Arg& Arg::global(bool yes) {
    m_data->global = yes;
    return *this;
}

Arg& Arg::hidden(bool yes) {
    m_data->hidden = yes;
    return *this;
}

// A deep copy, so later builder calls on one handle leave the other unchanged. The source must not
// be moved-from, since its data is dereferenced.
Arg::Arg(const Arg& other) : m_data(std::make_unique<Data>(*other.m_data)) {}

Arg& Arg::operator=(const Arg& other) {
    if (this != &other) {
        // The new data is complete before the old is released, so a copy that throws leaves this
        // argument as it was.
        m_data = std::make_unique<Data>(*other.m_data);
    }
    return *this;
}

// Defaulted here, where Data is a complete type, because destroying the unique_ptr's target
// requires one. A moved-from handle holds no data and may only be assigned to or destroyed.
Arg::Arg(Arg&&) noexcept = default;
Arg& Arg::operator=(Arg&&) noexcept = default;
Arg::~Arg() = default;

// ---------------------------------------------------------------------------------------------
// Command
// ---------------------------------------------------------------------------------------------

bool Command::Data::has_positionals() const {
    // Sees only arguments declared so far; those waiting in declare_later count after
    // complete_declaration has run.
    for (const auto& arg : args) {
        if (arg.data().positional) {
            return true;
        }
    }
    return false;
}

// Aliases added by a pending declare_later are not found, which is why find_subcommand completes
// each candidate before asking.
bool Command::Data::answers_to(std::string_view word) const {
    if (name == word) {
        return true;
    }
    for (const auto& alias : hidden_aliases) {
        if (alias == word) {
            return true;
        }
    }
    return false;
}

const Command* Command::Data::find_subcommand(std::string_view word) const {
    // By name first, declaring none of the siblings; a hidden alias may be declared with the rest of a
    // subcommand (declare_later), so only a word that names none declares them all to look among their
    // aliases. No alias of one subcommand is another's name, so the order of the looks changes nothing.
    for (const auto& sub : subcommands) {
        // The name is set by the constructor, so it can be compared before the rest of the
        // subcommand is declared.
        if (sub.name() == word) {
            sub.complete_declaration();
            // Points into the subcommands vector, so adding another subcommand can invalidate it.
            return &sub;
        }
    }
    for (const auto& sub : subcommands) {
        // The loop stops at the first match, leaving later siblings undeclared; a word that
        // matches nothing leaves them all declared.
        sub.complete_declaration();
        if (sub.data().answers_to(word)) {
            return &sub;
        }
    }
    return nullptr;
}

std::vector<std::string> Command::Data::visible_subcommand_names() const {
    std::vector<std::string> names;
    for (const auto& sub : subcommands) {
        // Reads the flag without completing the declaration, so a subcommand that hides itself
        // inside declare_later is still listed until it has been completed.
        if (!sub.data().hidden) {
            names.push_back(sub.name());
        }
    }
    // Depends on there being subcommands at all, not visible ones: if all are hidden, "help" is
    // still offered.
    if (has_help_subcommand()) {
        names.emplace_back("help");
    }
    return names;
}

Command::Command(std::string name) : m_data(std::make_unique<Data>()) {
    m_data->name = std::move(name);
}

Command& Command::about(std::string text) {
    m_data->about = std::move(text);
    return *this;
}

Command& Command::long_about(std::string text) {
    m_data->long_about = std::move(text);
    return *this;
}

Command& Command::version(std::string text) {
    m_data->version = std::move(text);
    return *this;
}

Command& Command::hidden_alias(std::string name) {
    m_data->hidden_aliases.push_back(std::move(name));
    return *this;
}

Command& Command::hidden(bool yes) {
    m_data->hidden = yes;
    return *this;
}

// Taken by value. A builder chain ends in an Arg&, so passing one copies the argument, whereas a
// returned or moved Arg is moved in.
Command& Command::arg(Arg arg) {
    m_data->args.push_back(std::move(arg));
    return *this;
}

Command& Command::subcommand(Command command) {
    m_data->subcommands.push_back(std::move(command));
    return *this;
}

Command& Command::subcommand_required(bool yes) {
    m_data->subcommand_required = yes;
    return *this;
}

Command& Command::arg_required_else_help(bool yes) {
    m_data->arg_required_else_help = yes;
    return *this;
}

Command& Command::disable_help_subcommand(bool yes) {
    m_data->disable_help_subcommand = yes;
    return *this;
}

// Holds a single function; a second call replaces the first.
Command& Command::declare_later(void (*declare)(Command&)) {
    m_data->declare_later = declare;
    return *this;
}

void Command::complete_declaration() const {
    if (m_data->declare_later == nullptr) {
        return;
    }
    auto* const declare = m_data->declare_later;
    // Cleared before the call, so a lookup made while declaring cannot start the same declaration
    // again, and later calls do nothing. Otherwise arguments and subcommands would be appended
    // twice. If the declaration throws, it is not retried.
    m_data->declare_later = nullptr;
    // Declaring changes only the heap-held data, never the handle, so this is sound for a const handle.
    declare(const_cast<Command&>(*this));
}

const std::string& Command::name() const {
    return m_data->name;
}

// Copies the whole subtree, including a pending declare_later: a copy taken before completion
// completes separately from its source.
Command::Command(const Command& other) : m_data(std::make_unique<Data>(*other.m_data)) {}

Command& Command::operator=(const Command& other) {
    if (this != &other) {
        m_data = std::make_unique<Data>(*other.m_data);
    }
    return *this;
}

// As with Arg, these need the complete Data type, and a moved-from command has no data to read.
Command::Command(Command&&) noexcept = default;
Command& Command::operator=(Command&&) noexcept = default;
Command::~Command() = default;

}  // namespace tolv::cli
