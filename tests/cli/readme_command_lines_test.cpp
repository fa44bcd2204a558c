// The README's first-hour sections stay true to the command line: every `tolv` line a reader is told
// to paste there is matched by the program's own parser (nothing is run, no request is sent), so a
// renamed command or option fails here rather than in front of a newcomer.
//
// In those sections a command line is a line of a fenced block that begins with the prompt "$ " (a
// trailing "\" continues it on the next line); the lines after it are its output. A block without
// any prompt holds commands only: there every line that begins "tolv " is one. Lines of other
// programs (cd, mkdir) are only skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/root.h"
#include "commands/families.h"

namespace tolv {
namespace {

const char* const kReadmePath = TOLV_SOURCE_DIR "/README.md";
// The headings of the sections whose command lines must parse.
const std::vector<std::string> kCheckedSections = {"## Quick start", "## Try it without a server"};

struct ReadmeCommand {
    std::string section;
    std::size_t line_number = 0;  // of the prompt line, from 1
    std::string text;             // without the prompt, continuation lines joined
};

struct ShellWords {
    std::vector<std::string> words;
    std::string error;  // not empty: the line asks the shell for more than splitting words
};

// Words as a POSIX shell splits a plain command line: blanks separate; '...' keeps its text as it
// is; "..." keeps it but for \", \\, \$ and \`; a backslash elsewhere keeps the next character.
// What a shell would do more with (pipes, redirections, lists, expansions, globs, comments) is
// refused: a command line in the README is one a reader can paste as it stands and the parser can be
// shown. A leading "~" is kept as it is: the shell makes one word of it, whose value the parser does
// not judge.
ShellWords split_shell_words(std::string_view line) {
    ShellWords result;
    std::string word;
    bool in_word = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            if (in_word) {
                result.words.push_back(std::move(word));
                word.clear();
                in_word = false;
            }
        } else if (c == '\'') {
            const auto end = line.find('\'', i + 1);
            if (end == std::string_view::npos) {
                result.error = "unclosed single quote";
                return result;
            }
            word.append(line.substr(i + 1, end - i - 1));
            in_word = true;
            i = end;
        } else if (c == '"') {
            std::size_t j = i + 1;
            for (; j < line.size() && line[j] != '"'; ++j) {
                if (line[j] == '$' || line[j] == '`') {
                    result.error = "an expansion inside double quotes";
                    return result;
                }
                if (line[j] == '\\' && j + 1 < line.size() &&
                    std::string_view("\"\\$`").find(line[j + 1]) != std::string_view::npos) {
                    ++j;
                }
                word += line[j];
            }
            if (j >= line.size()) {
                result.error = "unclosed double quote";
                return result;
            }
            in_word = true;
            i = j;
        } else if (c == '\\') {
            if (i + 1 >= line.size()) {
                result.error = "a backslash at the end";
                return result;
            }
            word += line[++i];
            in_word = true;
        } else if (std::string_view("|&;<>()$`*?[").find(c) != std::string_view::npos || (c == '#' && !in_word)) {
            result.error = std::string("the shell character '") + c + "'";
            return result;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) {
        result.words.push_back(std::move(word));
    }
    return result;
}

// The command lines of the fenced blocks of the checked sections, and the checked headings found.
struct ReadmeScan {
    std::vector<ReadmeCommand> commands;
    std::vector<std::string> sections_found;
};

struct ReadmeLine {
    std::size_t number;
    std::string text;
};

// The command lines of one fenced block: in a block that shows a prompt anywhere, the lines with the
// prompt (the others are output); in a block without one, every line that begins "tolv ", so that a
// command written without its prompt is still checked.
void take_block_commands(const std::string& section, const std::vector<ReadmeLine>& block, ReadmeScan& scan) {
    const bool prompted =
        std::any_of(block.begin(), block.end(), [](const ReadmeLine& line) { return line.text.starts_with("$ "); });
    for (std::size_t i = 0; i < block.size(); ++i) {
        std::string_view text = block[i].text;
        if (prompted && text.starts_with("$ ")) {
            text.remove_prefix(2);
        } else if (prompted || !(text == "tolv" || text.starts_with("tolv "))) {
            continue;
        }
        ReadmeCommand command{section, block[i].number, std::string(text)};
        while (command.text.ends_with('\\') && i + 1 < block.size()) {
            command.text.pop_back();
            command.text += ' ' + block[++i].text;
        }
        scan.commands.push_back(std::move(command));
    }
}

ReadmeScan scan_readme(std::istream& in) {
    ReadmeScan scan;
    std::string line;
    std::string section;                           // the checked section we are in, or ""
    std::optional<std::vector<ReadmeLine>> block;  // the fenced block we are in
    std::size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.starts_with("```")) {
            if (block && !section.empty()) {
                take_block_commands(section, *block, scan);
            }
            block = block ? std::nullopt : std::optional<std::vector<ReadmeLine>>(std::in_place);
        } else if (block) {
            block->push_back({number, line});
        } else if (line.starts_with("## ")) {
            section.clear();
            for (const std::string& heading : kCheckedSections) {
                if (line == heading) {
                    section = heading;
                    scan.sections_found.push_back(heading);
                }
            }
        }
    }
    return scan;
}

TEST(ReadmeCommandLinesTest, EveryTolvLineOfTheFirstHourParses) {
    std::ifstream file(kReadmePath);
    ASSERT_TRUE(file) << "cannot read " << kReadmePath;
    const ReadmeScan scan = scan_readme(file);
    ASSERT_EQ(scan.sections_found, kCheckedSections) << "the README's checked sections were renamed or moved";

    const cli::Families families = all_families();
    std::vector<std::string> sections_with_tolv;
    for (const ReadmeCommand& command : scan.commands) {
        if (command.text != "tolv" && !command.text.starts_with("tolv ")) {
            continue;
        }
        const std::string where = std::string("README.md:") + std::to_string(command.line_number) + ": " + command.text;
        const ShellWords split = split_shell_words(command.text);
        if (!split.error.empty()) {
            ADD_FAILURE() << where << "\n  not a plain command line: " << split.error;
            continue;
        }
        if (sections_with_tolv.empty() || sections_with_tolv.back() != command.section) {
            sections_with_tolv.push_back(command.section);
        }
        const auto parsed = cli::parse_command_line(families, split.words);
        if (const auto* error = std::get_if<cli::ParseError>(&parsed)) {
            ADD_FAILURE() << where << "\n  does not parse:\n" << error->message;
        }
    }
    // Every checked section shows at least one command, so a scan that finds none cannot pass.
    EXPECT_EQ(sections_with_tolv, kCheckedSections);
}

TEST(ReadmeCommandLinesTest, ShellWordsAsAShellSplitsThem) {
    struct Case {
        std::string line;
        std::vector<std::string> words;
        std::string error;
    };
    const std::vector<Case> cases = {
        {R"(tolv memories add "It's on \"Friday\"" -l ops)",
         {"tolv", "memories", "add", R"(It's on "Friday")", "-l", "ops"},
         ""},
        {"tolv connect 'https://h.example/connect?key=k&x=1'",
         {"tolv", "connect", "https://h.example/connect?key=k&x=1"},
         ""},
        {"tolv  a\\ b  c", {"tolv", "a b", "c"}, ""},
        {"tolv status | head", {}, "the shell character '|'"},
        {"tolv status > out", {}, "the shell character '>'"},
        {"tolv connect https://h.example/?a=1", {}, "the shell character '?'"},
        {"tolv threads sync -p ~/code", {"tolv", "threads", "sync", "-p", "~/code"}, ""},
        {"tolv memories add \"$HOME\"", {}, "an expansion inside double quotes"},
        {"tolv memories add 'x", {}, "unclosed single quote"},
    };
    for (const Case& c : cases) {
        const ShellWords split = split_shell_words(c.line);
        EXPECT_EQ(split.error, c.error) << c.line;
        if (c.error.empty()) {
            EXPECT_EQ(split.words, c.words) << c.line;
        }
    }
}

}  // namespace
}  // namespace tolv
