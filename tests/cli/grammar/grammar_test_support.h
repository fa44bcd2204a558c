// What the grammar tests share: argv in (without the program name), record, whole parse result or
// parser error out, with the argv shown in every failure message.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/grammar/reading.h"
#include "cli/root.h"
#include "commands/families.h"

namespace tolv::cli::grammar_test {

using Argv = std::vector<std::string>;


inline std::string shown(const Argv& args) {
    std::string text = "tolv";
    for (const auto& arg : args) {
        text += " [" + arg + "]";
    }
    return text;
}

// A command line that matched, with the matches of the deepest command chosen.
struct ParsedLine {
    std::optional<std::string> api;
    bool json = false;
    std::vector<std::string> command_path;
    std::string family;  // the top-level command, aliases resolved
    ArgMatches family_matches;
    ArgMatches leaf_matches;
};

inline std::variant<ParsedLine, ParseError> parse_line_or_error(const Argv& args) {
    Argv argv{"tolv"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto outcome = parse_command_line(tolv::all_families(), argv);
    if (auto* error = std::get_if<ParseError>(&outcome)) {
        return std::move(*error);
    }
    CommandLine& line = std::get<CommandLine>(outcome);
    ParsedLine parsed{line.api, line.json, line.command_path, std::string(line.family->name), line.matches, {}};
    const ArgMatches* leaf = &parsed.family_matches;
    while (leaf->subcommand_matches() != nullptr) {
        leaf = leaf->subcommand_matches();
    }
    parsed.leaf_matches = *leaf;
    return parsed;
}

// The parsed line; a parse failure fails the test and yields nothing.
inline std::optional<ParsedLine> parse_line(const Argv& args) {
    auto outcome = parse_line_or_error(args);
    if (const auto* error = std::get_if<ParseError>(&outcome)) {
        ADD_FAILURE() << shown(args) << " did not parse:\n" << error->message;
        return std::nullopt;
    }
    return std::move(std::get<ParsedLine>(outcome));
}

// The record a verb's reader makes of the deepest chosen command's matches; a parse failure fails the
// test and yields a default record.
template <class Record>
Record parse_verb(const Argv& args, Record (*read)(const ArgMatches&)) {
    auto line = parse_line(args);
    if (!line) {
        return Record{};
    }
    try {
        return read(line->leaf_matches);
    } catch (const ReadError& error) {
        ADD_FAILURE() << shown(args) << " could not be read: " << error.message;
        return Record{};
    }
}

// The record a family's reader makes of the family's matches.
template <class Record>
Record parse_family(const Argv& args, Record (*read)(ArgMatches&)) {
    auto line = parse_line(args);
    if (!line) {
        return Record{};
    }
    try {
        return read(line->family_matches);
    } catch (const ReadError& error) {
        ADD_FAILURE() << shown(args) << " could not be read: " << error.message;
        return Record{};
    }
}

// The parser's error; a command line that parses fails the test and yields an empty error.
inline ParseError parse_error(const Argv& args) {
    auto outcome = parse_line_or_error(args);
    if (auto* error = std::get_if<ParseError>(&outcome)) {
        return std::move(*error);
    }
    ADD_FAILURE() << shown(args) << " parsed but should not have";
    return ParseError{};
}

inline std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// A refused command line: the kind, the exact first line of the message and the offending arguments;
// and, where it matters, a text that occurs later in the message.
struct RefusalCase {
    Argv args;
    ErrorKind kind;
    std::string first_line;
    std::vector<std::string> invalid_args;
    std::string also_contains = {};
};

inline void expect_refusal(const RefusalCase& c) {
    const ParseError error = parse_error(c.args);
    EXPECT_EQ(error.kind, c.kind) << shown(c.args) << "\n" << error.message;
    EXPECT_EQ(first_line(error.message), c.first_line) << shown(c.args);
    EXPECT_EQ(error.invalid_args, c.invalid_args) << shown(c.args);
    if (!c.also_contains.empty()) {
        EXPECT_NE(error.message.find(c.also_contains), std::string::npos) << shown(c.args) << "\n" << error.message;
    }
}

inline void expect_refusals(const std::vector<RefusalCase>& cases) {
    for (const auto& c : cases) {
        expect_refusal(c);
    }
}

// A refused command line whose message must begin with `message_start`, which may run over several
// lines (value lists, tips).
struct RefusalStartCase {
    Argv args;
    ErrorKind kind;
    std::string message_start;
    std::vector<std::string> invalid_args;
};

inline void expect_refusal_start(const RefusalStartCase& c) {
    const ParseError error = parse_error(c.args);
    EXPECT_EQ(error.kind, c.kind) << shown(c.args) << "\n" << error.message;
    EXPECT_EQ(error.message.substr(0, c.message_start.size()), c.message_start) << shown(c.args);
    EXPECT_EQ(error.invalid_args, c.invalid_args) << shown(c.args);
}

// The help text that `args` ask for with -h, --help or the help subcommand.
inline std::string help_text(const Argv& args) {
    const ParseError error = parse_error(args);
    EXPECT_EQ(error.kind, ErrorKind::DisplayHelp) << shown(args) << "\n" << error.message;
    return error.message;
}

// The help shown because a command that needs a subcommand was given nothing after its name.
inline std::string help_for_missing_subcommand(const Argv& args) {
    const ParseError error = parse_error(args);
    EXPECT_EQ(error.kind, ErrorKind::DisplayHelpOnMissingArgumentOrSubcommand) << shown(args) << "\n" << error.message;
    return error.message;
}

// Every part occurs in `text`, each after the one before it.
inline void expect_in_order(const std::string& text, const std::vector<std::string>& parts) {
    std::size_t from = 0;
    for (const auto& part : parts) {
        const auto at = text.find(part, from);
        ASSERT_NE(at, std::string::npos) << "'" << part << "' missing or out of order in:\n" << text;
        from = at + part.size();
    }
}

// One line of a table of grammar cases: the arguments and the record they read into.
template <class Record>
struct RecordCase {
    Argv args;
    Record expected;
};

}  // namespace tolv::cli::grammar_test
