/*
 * Checks text helpers against literal inputs: comma lists, label arguments, TOML section names,
 * Markdown headings, version parts, lines, tags and ids. Expectations compare whole lists, so
 * order and element count matter as much as content. Some helpers return string views, so their
 * source text has to outlive the result being compared. The tests share no state and can run in
 * any order.
 */
#include "core/json/text_lists.h"

#include <gtest/gtest.h>

namespace tolv {
namespace {

using Views = std::vector<std::string_view>;
using Texts = std::vector<std::string>;

TEST(SplitCommaList, TrimsAndDropsBlankPieces) {
    // The input splits into five pieces, and three of them are blank once trimmed. U+3000 is the
    // ideographic space: a trim that knew only ASCII blanks would return it as a third entry.
    EXPECT_EQ(split_comma_list(" 10.0.0.1 , ,192.168.0.0/16,\u3000,"), (Texts{"10.0.0.1", "192.168.0.0/16"}));
    EXPECT_EQ(split_comma_list(""), Texts{});
    EXPECT_EQ(tui_split_comma_list("a, b"), (Texts{"a", "b"}));
}

TEST(ReplaceChar, EveryOccurrence) {
    EXPECT_EQ(replace_char("a\nb\n", '\n', ' '), "a b ");
    EXPECT_EQ(replace_char("", 'x', 'y'), "");
}

TEST(CollectLabelArgs, LiteralsFirstThenCommaPieces) {
    const std::vector<std::string> literal = {"a,b", "", " spaced "};
    const std::vector<std::string> lists = {"c, d,,", " e "};
    // Literals pass through untouched, comma, blanks and even an empty one included. Only the
    // second argument is split, trimmed and rid of blank pieces.
    EXPECT_EQ(collect_label_args(literal, lists), (Views{"a,b", "", " spaced ", "c", "d", "e"}));
}

TEST(CollectMcpServerSectionNames, ReadsServerTablesOnly) {
    // Three headers count: one ended by a carriage return and line feed, one indented with a
    // quoted name, and one at the end of the text without a line feed. A deeper table such as
    // orvane.env, an array of tables and an empty name, bare or quoted, yield nothing.
    const std::string toml =
        "model = \"x\"\r\n"
        "[mcp_servers.orvane]\r\n"
        "  [mcp_servers. \"quoted\" ]  \n"
        "[mcp_servers.orvane.env]\n"
        "[mcp_servers]\n"
        "[mcp_servers.]\n"
        "[[mcp_servers.array]]\n"
        "[other.table]\n"
        "[mcp_servers.\"\"]\n"
        "[mcp_servers.last]";
    EXPECT_EQ(collect_mcp_server_section_names(toml), (Texts{"orvane", "quoted", "last"}));
}

TEST(CollectMarkdownHeadings, AcceptsOneToSixHashesAndABlank) {
    // Only a space after the hashes makes a heading, so the tab line is refused like the one with
    // no blank. Accepted lines come back trimmed at both ends, with their hashes.
    const std::string markdown =
        "# Title\n"
        "text\n"
        "   ## Indented  \r\n"
        "#NoBlank\n"
        "####### Seven\n"
        "###### Six\n"
        "#\tTab\n"
        "##\n"
        "\u3000# Ideographic space before\n";
    EXPECT_EQ(collect_markdown_headings(markdown),
              (Texts{"# Title", "## Indented", "###### Six", "# Ideographic space before"}));
}

TEST(ParseVersionParts, TakesLeadingDigitsOfEachPart) {
    struct Case {
        std::string version;
        std::vector<std::uint64_t> expected;
    };
    // A part without leading digits is dropped, not read as zero, so later parts move up: "1..x.4"
    // gives 1 and 4. A number one past the 64-bit maximum is dropped the same way.
    const Case cases[] = {
        {"1.2.3-beta", {1, 2, 3}},
        {"10.02.3", {10, 2, 3}},
        {"1..x.4", {1, 4}},
        {"", {}},
        {"18446744073709551615.1", {UINT64_MAX, 1}},
        {"18446744073709551616.1", {1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_version_parts(c.version), c.expected) << c.version;
    }
}

}  // namespace
}  // namespace tolv

namespace tolv {
namespace {

TEST(CollectLineRefs, CutsAtLineFeedsAndDropsOneCarriageReturn) {
    struct Case {
        std::string_view text;
        std::vector<std::string_view> lines;
    };
    // A line feed ends a line and does not start another: "a\nb\n" is two lines, while "\n" alone
    // is one empty line.
    const Case cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a", {"a"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\r\r\nb\r", {"a\r", "b\r"}},  // one carriage return per line end; none without a line feed
        {"a\n\n", {"a", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(collect_line_refs(c.text), c.lines) << c.text;
        EXPECT_EQ(collect_lines(c.text), std::vector<std::string>(c.lines.begin(), c.lines.end())) << c.text;
    }
}

TEST(TakeLines, LastLinesLastFirstAndReversedBack) {
    const std::string_view text = "1\n2\r\n3\n4\n";
    EXPECT_EQ(take_lines(text, 2), (std::vector<std::string_view>{"4", "3"}));
    EXPECT_EQ(take_lines(text, 9), (std::vector<std::string_view>{"4", "3", "2", "1"}));
    EXPECT_TRUE(take_lines(text, 0).empty());
    EXPECT_TRUE(take_lines("", 3).empty());
    // Holds 4, 3, 2, as lines are taken from the end; reversing restores the order of the text.
    const auto last = take_lines(text, 3);
    EXPECT_EQ(reverse_list(last), (std::vector<std::string_view>{"2", "3", "4"}));
    EXPECT_TRUE(reverse_list({}).empty());
}

TEST(CollectTagsTest, SplitsTrimsAndDropsRepeats) {
    const std::vector<std::string> tags = {"a, b", "a"};
    // The list's tags come before those of the comma text, whose "b" is already present, so only
    // "c" is added.
    EXPECT_EQ(collect_tags(tags, std::string("c,,b")), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(collect_tags({}, std::string("")), std::vector<std::string>{});
    EXPECT_EQ(collect_tags({}, std::nullopt), std::vector<std::string>{});
    // Repeats are case-sensitive.
    EXPECT_EQ(collect_tags(std::vector<std::string>{"A", "a"}, std::nullopt), (std::vector<std::string>{"A", "a"}));
}

TEST(CollectTagsTest, AtMostTwentyOfEightyCharacters) {
    std::vector<std::string> many;
    for (int i = 0; i < 25; ++i) {
        many.push_back("t" + std::to_string(i));
    }
    const auto first = collect_tags(many, std::nullopt);
    ASSERT_EQ(first.size(), 20u);
    EXPECT_EQ(first.back(), "t19");

    // Characters, not bytes; two long tags that share their first 80 characters both stay.
    std::string shared;
    for (int i = 0; i < 80; ++i) {
        shared += "\xC3\xA9";  // é
    }
    // Each tag has 100 characters and is cut to the same 80. Both survive because repeats are
    // judged on the uncut text.
    const std::vector<std::string> long_tags = {shared + std::string(20, 'x'), shared + std::string(20, 'y')};
    EXPECT_EQ(collect_tags(long_tags, std::nullopt), (std::vector<std::string>{shared, shared}));
}

TEST(DedupeTrimmedIds, TrimsAndKeepsTheFirstOfEach) {
    EXPECT_EQ(dedupe_trimmed_ids({" a", "b", "a ", "", "b"}), (std::vector<std::string>{"a", "b"}));
    // Unicode white space is trimmed; case counts.
    EXPECT_EQ(dedupe_trimmed_ids({" a", "a", "b ", "  ", "\u00a0c\u3000", "A", "b"}),
              (std::vector<std::string>{"a", "b", "c", "A"}));
    EXPECT_TRUE(dedupe_trimmed_ids({}).empty());
}

}  // namespace
}  // namespace tolv
