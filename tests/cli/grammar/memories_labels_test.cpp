/*
 * Checks how label options become a list of names, in two stages. Parsing stores `--label` values
 * and `--labels` lists as typed in MemoryLabelArgs; collect_label_args then splits and trims the
 * lists and puts the literals first. Most tests build the record by hand to exercise the second
 * stage, and the last one runs both through each embedding subcommand.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cli/grammar/grammar_test_support.h"
#include "cli/grammar/label_args.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

// Copies the collected views into strings, so the result no longer depends on `args` staying alive
// and can be compared with plain string vectors.
std::vector<std::string> names_of(const MemoryLabelArgs& args) {
    std::vector<std::string> names;
    for (std::string_view name : collect_label_args(args)) {
        names.emplace_back(name);
    }
    return names;
}

TEST(MemoryLabelArgsTest, CollectKeepsLiteralsFirstThenTrimmedListPieces) {
    struct Case {
        const char* what;
        MemoryLabelArgs args;
        std::vector<std::string> names;
    };
    // Only lists are split and trimmed: "a, b,,c " breaks into "a", " b", "" and "c ", which
    // leaves a, b and c. A literal passes through whole, even when it is empty or has blanks or
    // commas.
    const Case cases[] = {
        {"nothing given", {}, {}},
        {"a comma inside --label is part of the name", {{"a,b"}, {}}, {"a,b"}},
        {"list pieces trimmed, empty pieces dropped", {{}, {"a, b,,c "}}, {"a", "b", "c"}},
        {"literals before list pieces whatever the order typed", {{"x", "w"}, {"y,z"}}, {"x", "w", "y", "z"}},
        {"an empty --label is one empty name", {{""}, {}}, {""}},
        {"an empty --labels gives nothing", {{}, {""}}, {}},
        {"blanks and commas only give nothing", {{}, {" , ,\t,"}}, {}},
        {"repeats stay", {{"a", "a"}, {"a,a"}}, {"a", "a", "a", "a"}},
        {"a literal keeps its blanks", {{" a "}, {}}, {" a "}},
        {"several lists in order", {{}, {"b,a", "c"}}, {"b", "a", "c"}},
        {"tabs and line breaks are white space", {{}, {"\ta\r\n,\vb\f"}}, {"a", "b"}},
        // NEL, NBSP, ogham space, en quad, hair space, line and paragraph separators, narrow NBSP,
        // medium mathematical space, ideographic space.
        {"the Unicode White_Space set is trimmed",
         {{}, {"\u0085\u00A0a\u1680\u2000, \u200Ab\u2028\u2029,\u202F\u205F\u3000c\u3000"}},
         {"a", "b", "c"}},
        // Zero-width space and the byte order mark are not White_Space.
        {"format characters are not trimmed", {{}, {"\u200Ba\uFEFF"}}, {"\u200Ba\uFEFF"}},
        {"white space inside a piece stays", {{}, {" two words ,x"}}, {"two words", "x"}},
        {"non-ASCII names survive", {{}, {" é ,日本"}}, {"é", "日本"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names_of(c.args), c.names) << c.what;
    }
}

TEST(MemoryLabelArgsTest, NamesPointIntoTheRecord) {
    const MemoryLabelArgs args{{"lit"}, {" a ,b"}};
    const auto names = collect_label_args(args);
    // Stops here on a wrong count, since the lines below index all three names.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0].data(), args.literal[0].data());
    // In " a ,b" the name a sits at offset 1, after the blank, and b at offset 4, after the comma.
    // Equal pointers prove that the names are views into the record, which must therefore outlive
    // them.
    EXPECT_EQ(names[1].data(), args.lists[0].data() + 1);
    EXPECT_EQ(names[2].data(), args.lists[0].data() + 4);
}

TEST(MemoryLabelArgsTest, BrokenUtf8AtTheEdgesIsLeftAlone) {
    // Not reachable from the command line (the parser wants valid text), but trimming must not run
    // past a broken sequence.
    const MemoryLabelArgs args{{}, {std::string("\xA0 a \xE2\x80")}};
    // A lone A0 byte isn't U+00A0, and E2 80 is only the start of a three-byte character such as
    // U+2028. Neither counts as white space, so the blanks further in are never reached and the
    // piece stays whole.
    EXPECT_EQ(names_of(args), std::vector<std::string>{std::string("\xA0 a \xE2\x80")});
}

// Each of the four subcommands that embed the options reads them the same way.
TEST(MemoryLabelArgsTest, ParsedOnEveryEmbeddingSubcommand) {
    const std::vector<Argv> lines = {
        {"memories", "search", "q"},
        {"memories", "add", "note"},
        {"memories", "list"},
        {"memories", "update", "ID"},
    };
    // Taken by value because the label options are appended to each line.
    for (auto args : lines) {
        for (const char* word : {"-l", "x", "--labels", "y,z", "--label", "w", "--labels", " , ", "-l", ""}) {
            args.emplace_back(word);
        }
        const auto cli = parse_cli(args);
        ASSERT_TRUE(cli.has_value()) << args[1];
        const auto& memories = std::get<Memories>(cli->command);
        // `-l` and `--label` fill the same field in the order typed, the empty value included. The
        // lists are still raw here, so " , " is kept as it is.
        const MemoryLabelArgs expected{{"x", "w", ""}, {"y,z", " , "}};
        std::visit(
            [&](const auto& record) {
                // std::visit compiles this lambda for every alternative, including those without
                // `labels`. The check turns landing on one of them into a test failure instead of
                // a compile error.
                if constexpr (requires { record.labels; }) {
                    EXPECT_EQ(record.labels, expected) << args[1];
                    // The list " , " adds no name, while the empty literal does, so five names
                    // remain.
                    EXPECT_EQ(names_of(record.labels), (std::vector<std::string>{"x", "w", "", "y", "z"}));
                } else {
                    ADD_FAILURE() << args[1] << " read into a record without labels";
                }
            },
            memories.command);
    }
}

}  // namespace
}  // namespace tolv::cli
