// The label options of `memories search`, `add`, `list` and `update`, and the names they stand for.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cli/grammar/grammar_test_support.h"
#include "commands/memories/args.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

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
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0].data(), args.literal[0].data());
    EXPECT_EQ(names[1].data(), args.lists[0].data() + 1);
    EXPECT_EQ(names[2].data(), args.lists[0].data() + 4);
}

TEST(MemoryLabelArgsTest, BrokenUtf8AtTheEdgesIsLeftAlone) {
    // Not reachable from the command line (the parser wants valid text), but trimming must not run
    // past a broken sequence.
    const MemoryLabelArgs args{{}, {std::string("\xA0 a \xE2\x80")}};
    EXPECT_EQ(names_of(args), std::vector<std::string>{std::string("\xA0 a \xE2\x80")});
}

// The labels a verb's reader makes of `args`.
template <class Record>
MemoryLabelArgs labels_read(const Argv& args, Record (*read)(const ArgMatches&)) {
    return parse_verb(args, read).labels;
}

// Each of the four subcommands that embed the options reads them the same way.
TEST(MemoryLabelArgsTest, ParsedOnEveryEmbeddingSubcommand) {
    const std::vector<std::string> words = {"-l", "x", "--labels", "y,z", "--label", "w", "--labels", " , ", "-l", ""};
    const auto with_words = [&](Argv args) {
        args.insert(args.end(), words.begin(), words.end());
        return args;
    };
    const std::vector<std::pair<std::string, MemoryLabelArgs>> read = {
        {"search", labels_read(with_words({"memories", "search", "q"}), read_record<MemSearchArgs>)},
        {"add", labels_read(with_words({"memories", "add", "note"}), read_record<MemAddArgs>)},
        {"list", labels_read(with_words({"memories", "list"}), read_record<MemListArgs>)},
        {"update", labels_read(with_words({"memories", "update", "ID"}), read_record<MemUpdateArgs>)},
    };
    const MemoryLabelArgs expected{{"x", "w", ""}, {"y,z", " , "}};
    for (const auto& [verb, labels] : read) {
        EXPECT_EQ(labels, expected) << verb;
        EXPECT_EQ(names_of(labels), (std::vector<std::string>{"x", "w", "", "y", "z"})) << verb;
    }
}

}  // namespace
}  // namespace tolv::cli
