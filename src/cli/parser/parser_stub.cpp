// Placeholder so the tree links while the matcher is written; replaced by the real parser.
#include "cli/parser/parser.h"

namespace tolv::cli {

// Defined before the members below because make_unique and the unique_ptr destructor both need the
// complete type. The id is the only thing an Arg keeps here.
struct Arg::Data {
    std::string id;
};
struct Command::Data {
    std::string name;
};

// The three factories build identical objects: whether an Arg was made as option, flag or
// positional isn't recorded.
Arg::Arg(std::string id) : m_data(std::make_unique<Data>(Data{std::move(id)})) {}
Arg Arg::option(std::string id) { return Arg(std::move(id)); }
Arg Arg::flag(std::string id) { return Arg(std::move(id)); }
Arg Arg::positional(std::string id) { return Arg(std::move(id)); }
// Each setter drops its argument and returns the same object, so declaration chains compile and
// run. Arg::option("limit").long_name("limit").u32() ends with Data holding just the id "limit";
// u32() gets there through kind().
Arg& Arg::long_name(std::string) { return *this; }
Arg& Arg::short_name(char) { return *this; }
Arg& Arg::visible_alias(std::string) { return *this; }
Arg& Arg::hidden_alias(std::string) { return *this; }
Arg& Arg::hidden_short_alias(char) { return *this; }
Arg& Arg::value_name(std::string) { return *this; }
Arg& Arg::help(std::string) { return *this; }
Arg& Arg::long_help(std::string) { return *this; }
Arg& Arg::kind(ValueKind) { return *this; }
Arg& Arg::range(std::int64_t, std::int64_t) { return *this; }
Arg& Arg::choices(std::vector<std::string>) { return *this; }
Arg& Arg::action(ArgAction) { return *this; }
Arg& Arg::value_delimiter(char) { return *this; }
Arg& Arg::num_args(std::size_t) { return *this; }
Arg& Arg::one_or_more() { return *this; }
Arg& Arg::zero_or_more() { return *this; }
Arg& Arg::trailing_var_arg() { return *this; }
Arg& Arg::allow_hyphen_values() { return *this; }
Arg& Arg::default_value(std::string) { return *this; }
Arg& Arg::required(bool) { return *this; }
Arg& Arg::required_unless_present(std::string) { return *this; }
Arg& Arg::conflicts_with(std::string) { return *this; }
Arg& Arg::requires_arg(std::string) { return *this; }
Arg& Arg::global(bool) { return *this; }
Arg& Arg::hidden(bool) { return *this; }
// Clones the Data, so two Args never share one. The source must still own its Data: a moved-from
// Arg holds null, and this would dereference it.
Arg::Arg(const Arg& other) : m_data(std::make_unique<Data>(*other.m_data)) {}
// The clone is made before the old Data is released, so self-assignment works and a failed
// allocation leaves the target unchanged.
Arg& Arg::operator=(const Arg& other) {
    m_data = std::make_unique<Data>(*other.m_data);
    return *this;
}
// Moving hands over the pointer and leaves the source null; assign to the source again before
// calling data() on it.
Arg::Arg(Arg&&) noexcept = default;
Arg& Arg::operator=(Arg&&) noexcept = default;
Arg::~Arg() = default;

Command::Command(std::string name) : m_data(std::make_unique<Data>(Data{std::move(name)})) {}
Command& Command::about(std::string) { return *this; }
Command& Command::long_about(std::string) { return *this; }
Command& Command::version(std::string) { return *this; }
Command& Command::hidden_alias(std::string) { return *this; }
Command& Command::hidden(bool) { return *this; }
// The argument arrives by value and is destroyed on return, so no tree builds up under the
// command. The same goes for subcommand().
Command& Command::arg(Arg) { return *this; }
Command& Command::subcommand(Command) { return *this; }
Command& Command::subcommand_required(bool) { return *this; }
Command& Command::arg_required_else_help(bool) { return *this; }
Command& Command::group(std::string, std::vector<std::string>) { return *this; }
Command& Command::disable_help_subcommand(bool) { return *this; }
// The reference points into the heap-held Data. It survives a move of the Command, since the
// pointer moves along, but copy-assigning to the Command replaces the Data and leaves it dangling.
const std::string& Command::name() const { return m_data->name; }
Command::Command(const Command& other) : m_data(std::make_unique<Data>(*other.m_data)) {}
Command& Command::operator=(const Command& other) {
    m_data = std::make_unique<Data>(*other.m_data);
    return *this;
}
Command::Command(Command&&) noexcept = default;
Command& Command::operator=(Command&&) noexcept = default;
Command::~Command() = default;

ArgMatches::ArgMatches() = default;
// Written by hand because the unique_ptr member rules out a generated copy. The new object starts
// empty, which loses no values or subcommand, as push_value and set_subcommand store none.
ArgMatches::ArgMatches(const ArgMatches&) {}
ArgMatches& ArgMatches::operator=(const ArgMatches&) { return *this; }
ArgMatches::ArgMatches(ArgMatches&&) noexcept = default;
ArgMatches& ArgMatches::operator=(ArgMatches&&) noexcept = default;
ArgMatches::~ArgMatches() = default;
// The readers from here on answer as they would for an absent argument: false, an empty optional,
// an empty list or a null pointer.
bool ArgMatches::contains(std::string_view) const { return false; }
std::optional<ValueSource> ArgMatches::source(std::string_view) const { return {}; }
std::optional<std::string> ArgMatches::get_text(std::string_view) const { return {}; }
std::vector<std::string> ArgMatches::get_texts(std::string_view) const { return {}; }
bool ArgMatches::get_flag(std::string_view) const { return false; }
std::optional<std::int64_t> ArgMatches::get_int(std::string_view) const { return {}; }
std::vector<std::int64_t> ArgMatches::get_ints(std::string_view) const { return {}; }
std::optional<std::uint64_t> ArgMatches::get_u64(std::string_view) const { return {}; }
std::optional<double> ArgMatches::get_float(std::string_view) const { return {}; }
const std::string* ArgMatches::subcommand_name() const { return nullptr; }
const ArgMatches* ArgMatches::subcommand_matches() const { return nullptr; }
std::optional<std::pair<std::string, ArgMatches>> ArgMatches::take_subcommand() { return {}; }
void ArgMatches::push_value(const std::string&, Value, ValueSource) {}
void ArgMatches::set_subcommand(std::string, ArgMatches) {}
const std::vector<Value>* ArgMatches::raw(std::string_view) const { return nullptr; }

// The variant holds a ParseError whatever the input. Its kind makes is_help_or_version() false, so
// callers see a failure, not a help request.
std::variant<ArgMatches, ParseError> parse(const Command&, const std::vector<std::string>&) {
    return ParseError{ErrorKind::UnknownArgument, "error: the parser is not built yet\n", {}};
}
// Kind and invalid_args pass through unchanged; only the message is framed, so "bad date" becomes
// "error: bad date" plus a line break, without a usage line.
ParseError render_error(const Command&, std::string_view, ErrorKind kind, std::string_view message,
                        std::vector<std::string> invalid_args) {
    return ParseError{kind, "error: " + std::string(message) + "\n", std::move(invalid_args)};
}
std::string render_help(const Command&, std::string_view, const std::vector<std::string>&, bool) { return ""; }
std::string render_usage(const Command&, std::string_view, const std::vector<std::string>&) { return ""; }
std::string render_arg(const Arg&) { return ""; }
double jaro_similarity(std::string_view, std::string_view) { return 0; }
std::optional<std::string> did_you_mean(std::string_view, const std::vector<std::string>&) { return {}; }

}  // namespace tolv::cli
