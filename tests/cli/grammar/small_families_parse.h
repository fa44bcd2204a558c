// Parsing helpers for the grammar tests of the smaller command families: argv in, record or parser
// error out, with the argv shown in every failure message.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "cli/grammar/root.h"

namespace tolv::cli::testing {

using Argv = std::vector<std::string>;

inline std::string shown(const Argv& args) {
    std::string text = "tolv";
    for (const auto& arg : args) {
        text += " [" + arg + "]";
    }
    return text;
}

inline std::variant<Cli, ParseError> parse_args(const Argv& args) {
    Argv argv{"tolv"};
    argv.insert(argv.end(), args.begin(), args.end());
    return cli_try_parse(argv);
}

// The record of the chosen top-level command; a parse failure or another command fails the test and
// yields a default record.
template <class Record>
Record parse_record(const Argv& args) {
    auto outcome = parse_args(args);
    if (const auto* error = std::get_if<ParseError>(&outcome)) {
        ADD_FAILURE() << shown(args) << " did not parse:\n" << error->message;
        return Record{};
    }
    auto& cli = std::get<Cli>(outcome);
    if (auto* record = std::get_if<Record>(&cli.command)) {
        return std::move(*record);
    }
    ADD_FAILURE() << shown(args) << " parsed to another command";
    return Record{};
}

inline ParseError parse_error(const Argv& args) {
    auto outcome = parse_args(args);
    if (auto* error = std::get_if<ParseError>(&outcome)) {
        return std::move(*error);
    }
    ADD_FAILURE() << shown(args) << " parsed but should not have";
    return ParseError{};
}

inline std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// A refused command line: the kind, the exact first line of the message and the offending arguments.
struct RefusalCase {
    Argv args;
    ErrorKind kind;
    std::string first_line;
    std::vector<std::string> invalid_args;
};

inline void expect_refusal(const RefusalCase& c) {
    const ParseError error = parse_error(c.args);
    EXPECT_EQ(error.kind, c.kind) << shown(c.args) << "\n" << error.message;
    EXPECT_EQ(first_line(error.message), c.first_line) << shown(c.args);
    EXPECT_EQ(error.invalid_args, c.invalid_args) << shown(c.args);
}

// The help text shown for `args` (which end in -h or --help, or name a command that shows its help).
inline std::string help_text(const Argv& args) {
    const ParseError error = parse_error(args);
    EXPECT_TRUE(error.is_help_or_version()) << shown(args) << "\n" << error.message;
    return error.message;
}

}  // namespace tolv::cli::testing
