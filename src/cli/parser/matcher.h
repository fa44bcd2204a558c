// The matcher: walks argv once, left to right, descending into subcommands; then checks what only
// the whole line can tell (counts, requirements, conflicts) and fills in defaults.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/parser/data.h"

namespace tolv::cli {

class Matcher {
public:
    Matcher(const Command& root, const std::vector<std::string>& argv);
    std::variant<ArgMatches, ParseError> run();

    // Thrown inside the matcher to stop at the first error; `run` returns it.
    struct Stop {
        ParseError error;
    };

private:
    struct Level {
        const Command* command = nullptr;
        std::size_t name_index = 0;  // index in argv of the word that chose this command
        ArgMatches matches;
        std::vector<const Arg::Data*> given;  // explicit arguments, in order of first appearance
        std::vector<const Arg::Data*> positionals;
        std::vector<std::size_t> positional_counts;
        std::size_t slot = 0;  // the positional now taking values
    };
    struct Found {
        const Arg::Data* arg;
        std::size_t level;
    };

    // Token loop (matcher.cpp).
    void match_tokens();
    bool take_long(const std::string& token);
    bool take_short_cluster(const std::string& token);
    void take_word(const std::string& token);
    void take_positional(const std::string& token);
    void descend(const Command& command);
    [[noreturn]] void run_help_subcommand(std::size_t first_name);
    std::optional<Found> find_long(std::string_view name) const;
    std::optional<Found> find_short(char name) const;
    bool known_builtin_short(char name) const;
    bool version_available() const;
    const Arg::Data* open_positional();
    std::string value_after(const Arg::Data& arg);
    void take_more_values(const Arg::Data& arg, std::size_t level);
    // `more`: a further value of the same occurrence, which no repeat check applies to.
    void record_value(const Arg::Data& arg, std::size_t level, std::string_view text, bool more = false);
    void record_flag(const Arg::Data& arg, std::size_t level);

    // Checks after the loop (validate.cpp).
    void finish();
    void check_positional_counts(std::size_t level);
    void check_conflicts(std::size_t level);
    void check_requirements(std::size_t level);
    void apply_defaults(std::size_t level);
    ArgMatches assemble();

    // Errors.
    CommandChain chain_to(std::size_t level) const;
    [[noreturn]] void fail(ErrorKind kind, std::string message, std::vector<std::string> invalid_args = {}) const;
    [[noreturn]] void fail_at(std::size_t level, ErrorKind kind, std::string message,
                              std::vector<std::string> invalid_args = {}) const;
    // What `--help` and `--version` print. They end the parse without an exception: hooks run
    // `--version` on every turn, and unwinding costs a cold start several page faults.
    ParseError help_of(const CommandChain& chain, bool long_help) const;
    ParseError version_of() const;
    [[noreturn]] void unrecognized_subcommand(const Command& command, const CommandChain& usage_chain,
                                              const std::string& word) const;

    const Command& m_root;
    const std::vector<std::string>& m_argv;
    std::string m_program;
    std::vector<Level> m_levels;
    std::size_t m_pos = 0;
    bool m_options_ended = false;  // "--" seen
    bool m_trailing = false;       // a trailing positional took its first value
    std::optional<ParseError> m_shown;  // help or version asked for: the parse ends there
};

}  // namespace tolv::cli
