/*
 * Turns a command line into either matches or an error with its text ready to print. The walk
 * opens one level for the root and another for each subcommand entered, and hands each word to an
 * option, a subcommand or a positional. A value is stored at the level whose command declares the
 * argument, so a global option given late still lands on its ancestor. Errors leave from any depth
 * by throwing Stop, while the help and version options set m_shown and return normally. The
 * closing checks and the assembly of the result run only when neither happened.
 */
#include "cli/parser/matcher.h"

#include <algorithm>

#include "cli/parser/render.h"
#include "cli/parser/text.h"
#include "cli/parser/values.h"
#include "core/output/unicode_text.h"

namespace tolv::cli {
namespace {

bool begins_with_hyphen(std::string_view text) {
    return !text.empty() && text.front() == '-';
}

// The bytes of the one character starting at `pos`, for naming an unknown short option.
std::string_view character_at(std::string_view text, std::size_t pos) {
    // A plain char may be signed, in which case a lead byte such as 0xC3 would be negative and
    // fail the comparisons below. As unsigned it gives a length of 2.
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 1;
    if (lead >= 0xF0) {
        length = 4;
    } else if (lead >= 0xE0) {
        length = 3;
    } else if (lead >= 0xC0) {
        length = 2;
    }
    // substr clips at the end of the text, so a sequence cut short yields the bytes that are left.
    return text.substr(pos, length);
}

}  // namespace

// Keeps references to root and argv, so both must outlive the matcher.
Matcher::Matcher(const Command& root, const std::vector<std::string>& argv)
    : m_root(root), m_argv(argv), m_program(program_name_of(argv, root.name())) {}

std::variant<ArgMatches, ParseError> Matcher::run() {
    try {
        // The root level has to exist before the loop, since the lookups and the error paths read
        // the last level.
        descend(m_root);
        match_tokens();
        // Returning before finish lets a request for help succeed on a line that would fail the
        // closing checks.
        if (m_shown) {
            return std::move(*m_shown);
        }
        finish();
        return assemble();
    } catch (Stop& stop) {
        return std::move(stop.error);
    }
}

void Matcher::descend(const Command& command) {
    Level level;
    level.command = &command;
    // For the root this is 0, the initial m_pos; for a subcommand it is the index of the word
    // being matched.
    level.name_index = m_pos;
    for (const auto& arg : command.data().args) {
        if (arg.data().positional) {
            level.positionals.push_back(&arg.data());
        }
    }
    level.positional_counts.assign(level.positionals.size(), 0);
    // Growing the vector can move the levels, so a Level reference must not be kept across a call
    // to descend.
    m_levels.push_back(std::move(level));
}

void Matcher::match_tokens() {
    // Word 0 is the program name. The position is a member because value_after and
    // take_more_values move it past the words they consume.
    for (m_pos = 1; m_pos < m_argv.size(); ++m_pos) {
        const std::string& token = m_argv[m_pos];
        // From here on, words that look like options or subcommands are plain values. This test
        // comes first so that a "--" after either state is also kept as a value.
        if (m_trailing || m_options_ended) {
            take_positional(token);
        } else if (token == "--") {
            m_options_ended = true;
        } else if (token.size() > 2 && token.compare(0, 2, "--") == 0) {
            if (!take_long(token)) {
                take_positional(token);
            } else if (m_shown) {
                return;
            }
        } else if (token.size() > 1 && token[0] == '-') {
            if (!take_short_cluster(token)) {
                take_positional(token);
            } else if (m_shown) {
                return;
            }
        } else {
            // An empty word and a lone "-" also arrive here, because the option branches require
            // more characters.
            take_word(token);
        }
    }
}

// Returns false when the token is no option but a value for a positional that takes hyphen values.
bool Matcher::take_long(const std::string& token) {
    const auto equals = token.find('=');
    // For "--limit=5" the equals sign is at 7, so the name starts at 2 and has length 7 - 2 = 5.
    // Only the first equals sign splits; later ones stay in the value.
    const std::string_view name =
        std::string_view(token).substr(2, equals == std::string::npos ? token.npos : equals - 2);
    const bool has_attached = equals != std::string::npos;
    const std::string_view attached = has_attached ? std::string_view(token).substr(equals + 1) : std::string_view();

    const auto found = find_long(name);
    // The built-in names are tried only after the lookup fails, so a declared option called help
    // or version takes precedence.
    if (!found) {
        const bool is_help = name == "help";
        const bool is_version = name == "version" && version_available();
        if (is_help || is_version) {
            if (has_attached) {
                fail(ErrorKind::TooManyValues,
                     "unexpected value '" + lossy_utf8(attached) + "' for '--" + std::string(name) +
                         "' found; no more were expected",
                     {"--" + std::string(name)});
            }
            m_shown = is_help ? help_of(chain_to(m_levels.size() - 1), true) : version_of();
            return true;
        }
        // Only an unknown name can become a positional value; a declared option or a built-in is
        // still recognised while such a slot is open.
        if (const Arg::Data* slot = open_positional(); slot != nullptr && slot->allow_hyphen_values) {
            return false;
        }
        const std::string shown = "--" + lossy_utf8(name);
        fail(ErrorKind::UnknownArgument, "unexpected argument '" + shown + "' found", {shown});
    }
    const Arg::Data& arg = *found->arg;
    if (arg.is_flag()) {
        if (has_attached) {
            const std::string shown = render_arg_data(arg);
            fail(ErrorKind::TooManyValues,
                 "unexpected value '" + lossy_utf8(attached) + "' for '" + shown + "' found; no more were expected",
                 {shown});
        }
        record_flag(arg, found->level);
        return true;
    }
    // An attached value ends the occurrence: "--tag=a b" leaves b for the main loop, while "--tag
    // a b" may take both if max_values allows it. "--tag=" passes an empty value.
    if (has_attached) {
        record_value(arg, found->level, attached);
    } else {
        record_value(arg, found->level, value_after(arg));
        take_more_values(arg, found->level);
    }
    return true;
}

bool Matcher::take_short_cluster(const std::string& token) {
    // The whole cluster is checked before anything is recorded, so a token turned down here leaves
    // no flags behind. With such a slot open, "-5" becomes a value unless 5 is a declared short
    // option.
    if (const Arg::Data* slot = open_positional(); slot != nullptr && slot->allow_hyphen_values) {
        for (std::size_t i = 1; i < token.size(); ++i) {
            if (!find_short(token[i]) && !known_builtin_short(token[i])) {
                return false;
            }
        }
    }
    // Flags are recorded letter by letter until an option takes a value. In "-vn5", with v a flag
    // and n taking a value, v is recorded and n gets "5".
    for (std::size_t i = 1; i < token.size(); ++i) {
        const char letter = token[i];
        const auto found = find_short(letter);
        if (!found) {
            if (letter == 'h') {
                // The single letter asks for the short help, the long spelling for the long one.
                // Letters after it are not examined.
                m_shown = help_of(chain_to(m_levels.size() - 1), false);
                return true;
            }
            if (letter == 'V' && version_available()) {
                m_shown = version_of();
                return true;
            }
            std::string shown = "-";
            shown += lossy_utf8(character_at(token, i));
            fail(ErrorKind::UnknownArgument, "unexpected argument '" + shown + "' found", {shown});
        }
        const Arg::Data& arg = *found->arg;
        const std::string_view rest = std::string_view(token).substr(i + 1);
        if (arg.is_flag()) {
            // Without this check the equals sign would be looked up as the next short option, and
            // the error would not name the flag.
            if (!rest.empty() && rest.front() == '=') {
                const std::string shown = render_arg_data(arg);
                fail(ErrorKind::TooManyValues,
                     "unexpected value '" + lossy_utf8(rest.substr(1)) + "' for '" + shown +
                         "' found; no more were expected",
                     {shown});
            }
            record_flag(arg, found->level);
            continue;
        }
        // The rest of the cluster is the value: -n5, -n=5; or the next word: -n 5.
        if (!rest.empty()) {
            record_value(arg, found->level, rest.front() == '=' ? rest.substr(1) : rest);
        } else {
            record_value(arg, found->level, value_after(arg));
            take_more_values(arg, found->level);
        }
        return true;
    }
    return true;
}

void Matcher::take_word(const std::string& token) {
    const Command::Data& command = m_levels.back().command->data();
    if (command.has_subcommands()) {
        // Subcommand names are tried before positionals, so a word equal to one is not a
        // positional value unless "--" or a trailing positional came earlier.
        if (const Command* sub = command.find_subcommand(token)) {
            descend(*sub);
            return;
        }
        if (command.has_help_subcommand() && token == "help") {
            // Does not return: it throws Stop, so the word never reaches take_positional.
            run_help_subcommand(m_pos + 1);
        }
    }
    take_positional(token);
}

void Matcher::take_positional(const std::string& token) {
    const Arg::Data* slot = open_positional();
    if (slot == nullptr) {
        const Command::Data& command = m_levels.back().command->data();
        // The word is treated as a mistyped subcommand only where no positional could have been
        // meant and "--" was not seen. Both error calls throw, so slot is not null below.
        if (!m_options_ended && command.has_subcommands() && !command.has_positionals()) {
            unrecognized_subcommand(*m_levels.back().command, chain_to(m_levels.size() - 1), token);
        }
        const std::string shown = lossy_utf8(token);
        fail(ErrorKind::UnknownArgument, "unexpected argument '" + shown + "' found", {shown});
    }
    Level& level = m_levels.back();
    record_value(*slot, m_levels.size() - 1, token);
    // Counted only after the value was accepted; open_positional compares this count with
    // max_values.
    ++level.positional_counts[level.slot];
    if (slot->trailing_var_arg) {
        m_trailing = true;
    }
}

// Moves on lazily, when the next slot is asked for. With limits of 1 and 3, the first word fills
// slot 0, the next three fill slot 1, and a fifth word gets nullptr. The slot never moves back.
const Arg::Data* Matcher::open_positional() {
    Level& level = m_levels.back();
    while (level.slot < level.positionals.size() &&
           level.positional_counts[level.slot] >= level.positionals[level.slot]->max_values) {
        ++level.slot;
    }
    return level.slot < level.positionals.size() ? level.positionals[level.slot] : nullptr;
}

// `help [COMMAND]...`: every later word names a subcommand, options included.
void Matcher::run_help_subcommand(std::size_t first_name) {
    // The chain grows in a local copy, and m_levels stays as it was.
    CommandChain chain = chain_to(m_levels.size() - 1);
    for (std::size_t i = first_name; i < m_argv.size(); ++i) {
        const std::string& name = m_argv[i];
        const Command::Data& command = chain.back()->data();
        if (const Command* sub = command.find_subcommand(name)) {
            chain.push_back(sub);
            continue;
        }
        // A final "help" asks about the help subcommand itself. A declared subcommand of that name
        // was already found above.
        if (command.has_help_subcommand() && name == "help" && i + 1 == m_argv.size()) {
            fail(ErrorKind::DisplayHelp, help_subcommand_help(chain, m_program));
        }
        unrecognized_subcommand(*chain.back(), chain, name);
    }
    throw Stop{help_of(chain, true)};
}

// A value given as the next word; a word beginning with "-" is no value unless the argument takes
// such values ("-" alone is a value).
std::string Matcher::value_after(const Arg::Data& arg) {
    if (m_pos + 1 < m_argv.size()) {
        const std::string& next = m_argv[m_pos + 1];
        if (!begins_with_hyphen(next) || next == "-" || arg.allow_hyphen_values) {
            // The position moves only when the word is accepted, so the main loop then continues
            // after it.
            ++m_pos;
            return next;
        }
    }
    fail(ErrorKind::InvalidValue, missing_value_message(arg), {render_arg_data(arg)});
}

// An option that takes several values per occurrence goes on taking the words after its first value,
// positional-looking ones included, until a word that begins with "-" ("-" alone is a value) or its
// largest number of values.
void Matcher::take_more_values(const Arg::Data& arg, std::size_t level) {
    // Starts at 1 because value_after already took the first value: with max_values 3, at most two
    // more words are read. Subcommand names are not checked, so such a word is taken as a value
    // too.
    for (std::size_t taken = 1; taken < arg.max_values && m_pos + 1 < m_argv.size(); ++taken) {
        const std::string& next = m_argv[m_pos + 1];
        if (begins_with_hyphen(next) && next != "-") {
            return;
        }
        ++m_pos;
        record_value(arg, level, next, true);
    }
}

std::optional<Matcher::Found> Matcher::find_long(std::string_view name) const {
    // Searches from the innermost level outwards, so the nearest declaration wins. The current
    // command offers all its options, its ancestors only their global ones. The returned level
    // tells the caller where to store the value.
    for (std::size_t level = m_levels.size(); level-- > 0;) {
        const bool own = level + 1 == m_levels.size();
        for (const auto& arg : m_levels[level].command->data().args) {
            const Arg::Data& data = arg.data();
            if (!data.positional && (own || data.global) && data.matches_long(name)) {
                return Found{&data, level};
            }
        }
    }
    return std::nullopt;
}

std::optional<Matcher::Found> Matcher::find_short(char name) const {
    for (std::size_t level = m_levels.size(); level-- > 0;) {
        const bool own = level + 1 == m_levels.size();
        for (const auto& arg : m_levels[level].command->data().args) {
            const Arg::Data& data = arg.data();
            if (!data.positional && (own || data.global) && data.matches_short(name)) {
                return Found{&data, level};
            }
        }
    }
    return std::nullopt;
}

bool Matcher::known_builtin_short(char name) const {
    return name == 'h' || (name == 'V' && version_available());
}

// -V/--version belong to the root only.
bool Matcher::version_available() const {
    // A second level means a subcommand has been entered, after which the version option is no
    // longer built in.
    return m_levels.size() == 1 && !m_root.data().version.empty();
}

void Matcher::record_value(const Arg::Data& arg, std::size_t level, std::string_view text, bool more) {
    Level& owner = m_levels[level];
    const bool seen = std::find(owner.given.begin(), owner.given.end(), &arg) != owner.given.end();
    // Only a Set option refuses a second occurrence. Positionals are exempt because each of their
    // words arrives here as a separate call.
    if (seen && !more && !arg.positional && arg.action == ArgAction::Set) {
        const std::string shown = render_arg_data(arg);
        fail(ErrorKind::ArgumentConflict, "the argument '" + shown + "' cannot be used multiple times", {shown});
    }
    std::vector<Value> values;
    // The text is converted completely before anything is stored, so a failed conversion leaves
    // the level unchanged.
    if (auto error = convert_occurrence(arg, text, values)) {
        std::vector<std::string> invalid;
        if (error->kind != ErrorKind::InvalidUtf8) {
            invalid.push_back(render_arg_data(arg));
        }
        fail(error->kind, std::move(error->message), std::move(invalid));
    }
    // Added once per argument, which keeps the list in order of first appearance without
    // duplicates.
    if (!seen) {
        owner.given.push_back(&arg);
    }
    for (auto& value : values) {
        owner.matches.push_value(arg.id, std::move(value), ValueSource::CommandLine);
    }
}

// A flag of a command may be given once, like every stored value. Global flags (`--json`) stay
// lenient: scripts and agents often add them at more than one depth of the same line.
void Matcher::record_flag(const Arg::Data& arg, std::size_t level) {
    Level& owner = m_levels[level];
    // In "prog --json sub --json" both flags resolve to the root's level if the root declares it,
    // so the second finds the first and is dropped.
    if (std::find(owner.given.begin(), owner.given.end(), &arg) != owner.given.end()) {
        if (!arg.global) {
            const std::string shown = render_arg_data(arg);
            fail(ErrorKind::ArgumentConflict, "the argument '" + shown + "' cannot be used multiple times", {shown});
        }
        return;
    }
    owner.given.push_back(&arg);
    owner.matches.push_value(arg.id, true, ValueSource::CommandLine);
}

// The level is an index and is included, so it must be below the number of levels.
CommandChain Matcher::chain_to(std::size_t level) const {
    CommandChain chain;
    chain.reserve(level + 1);
    for (std::size_t i = 0; i <= level; ++i) {
        chain.push_back(m_levels[i].command);
    }
    return chain;
}

void Matcher::fail(ErrorKind kind, std::string message, std::vector<std::string> invalid_args) const {
    // These kinds carry finished output, so they skip the error frame and usage line that other
    // kinds get.
    if (kind == ErrorKind::DisplayHelp || kind == ErrorKind::DisplayVersion ||
        kind == ErrorKind::DisplayHelpOnMissingArgumentOrSubcommand) {
        throw Stop{ParseError{kind, std::move(message), std::move(invalid_args)}};
    }
    fail_at(m_levels.size() - 1, kind, std::move(message), std::move(invalid_args));
}

void Matcher::fail_at(std::size_t level, ErrorKind kind, std::string message,
                      std::vector<std::string> invalid_args) const {
    // The usage line follows the given level, so an error can be reported against an outer command
    // and not just the innermost.
    throw Stop{ParseError{kind, error_frame(message, usage_line(chain_to(level), m_program)), std::move(invalid_args)}};
}

ParseError Matcher::help_of(const CommandChain& chain, bool long_help) const {
    return ParseError{ErrorKind::DisplayHelp, help_text(chain, m_program, long_help), {}};
}

ParseError Matcher::version_of() const {
    return ParseError{ErrorKind::DisplayVersion, m_root.name() + " " + m_root.data().version + "\n", {}};
}

void Matcher::unrecognized_subcommand(const Command& command, const CommandChain& usage_chain,
                                      const std::string& word) const {
    const std::string shown = lossy_utf8(word);
    std::string message = "unrecognized subcommand '" + shown + "'";
    // Suggestions come from the visible names only, so a hidden subcommand is not revealed by a
    // near miss.
    const std::vector<std::string> names = command.data().visible_subcommand_names();
    if (auto suggestion = did_you_mean(shown, names)) {
        message += "\n\n  tip: a similar subcommand exists: '" + *suggestion + "'";
    }
    throw Stop{
        ParseError{ErrorKind::InvalidSubcommand, error_frame(message, usage_line(usage_chain, m_program)), {shown}}};
}

// Takes what follows the last slash: "/opt/bin/prog" gives "prog". An empty argv, a path ending in
// a slash or a name that is not valid UTF-8 gives the fallback, as the name is printed in usage
// lines.
std::string program_name_of(const std::vector<std::string>& argv, std::string_view fallback) {
    if (argv.empty()) {
        return std::string(fallback);
    }
    const std::string& path = argv.front();
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() || !is_valid_utf8(name) ? std::string(fallback) : name;
}

// Builds a new matcher for each call, since its position, levels and flags are not reset between
// runs.
std::variant<ArgMatches, ParseError> parse(const Command& root, const std::vector<std::string>& argv) {
    return Matcher(root, argv).run();
}

}  // namespace tolv::cli
