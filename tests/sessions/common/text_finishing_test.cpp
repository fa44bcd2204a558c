/*
 * Pins down the text helpers that decide whether a prompt is scaffolding, shorten titles and long
 * texts, trim blanks and build slugs. Most tests are tables of input and expected output, with the
 * input printed when a case fails. Limits are counted in characters, not bytes, which is why many
 * cases use letters of two bytes. The in-place variants are held to the results of the copying
 * ones, so each pair has to change together.
 */
#include "sessions/common/text_finishing.h"

#include <gtest/gtest.h>

#include "core/output/unicode_text.h"

namespace tolv::sessions {
namespace {

std::string repeat(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

TEST(IsScaffoldText, EveryPrefixInAnyCase) {
    const std::string_view prompts[] = {
        "system: be brief",
        "developer: rules follow",
        "you are a helpful assistant",
        "act as a reviewer",
        "# Heading",
        "## Context",
        "### Notes",
        "instructions: do this",
        "rules: none",
        "constraints: short",
        "Codebase and user instructions are shown below",
        "<user_query>fix it</user_query>",
        "<environment_context>cwd</environment_context>",
        "<permissions instructions>x",
        "<apps_instructions>x",
        "<skills_instructions>x",
        "<plugins_instructions>x",
        "<system_instruction>x",
        "<system>x",
        "<system-prompt>x",
        "<instructions>x",
        "<context>",
    };
    for (const std::string_view prompt : prompts) {
        EXPECT_TRUE(is_scaffold_text(prompt)) << prompt;
        // Leading blanks and line breaks must not hide a prefix.
        EXPECT_TRUE(is_scaffold_text("  \n " + std::string(prompt))) << prompt;
    }
    EXPECT_TRUE(is_scaffold_text("SYSTEM: loud"));
    EXPECT_TRUE(is_scaffold_text("You Are Here"));
    EXPECT_TRUE(is_scaffold_text("<ENVIRONMENT_CONTEXT>"));
}

TEST(IsScaffoldText, BlankLengthAndNearMisses) {
    struct Case {
        std::string text;
        bool scaffold;
    };
    // The length limit is 500 characters after trimming: 500 letters with two blanks on either
    // side pass, 501 letters do not. "<system_instructions>" is no known prefix, but its 21
    // characters and 480 more make 501, so that case is scaffolding by length alone. The
    // "CODEBASE" case is 430 characters long and so depends on its prefix.
    const Case cases[] = {
        {"", true},
        {" \t\n\u3000", true},
        {"#hashtag", false},
        {"please act as a reviewer", false},
        {"you are", false},
        {"<system_instructions>x", false},
        {"fix the bug in <system>", false},
        {repeat("a", 500), false},
        {repeat("a", 501), true},
        {repeat("\u00e9", 500), false},  // characters, not bytes
        {"  " + repeat("a", 500) + "  ", false},
        {"<system_instructions>" + repeat("a", 480), true},
        // Only the text's start is lowered: prefixes met through letters of several bytes, and long
        // texts whose prefix is followed by more.
        {"CODEBASE AND USER INSTRUCTIONS" + repeat("\u00e9", 400), true},
        {"<s\u212Aills_instructions>x", true},  // the Kelvin sign lowers to "k"
        {"\u0130nstructions: x", false},         // lowers to "i" and a combining dot
        {repeat("\u00c9", 40) + "system:", false},
        {"\xff\xfe" + std::string("system:"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_scaffold_text(c.text), c.scaffold) << c.text.substr(0, 40);
    }
}

TEST(TruncateTitle, CutsReplacesTrimsAndMarks) {
    struct Case {
        std::string_view text;
        std::size_t limit;
        std::string_view title;
    };
    // The expected titles fix the order of the steps: cut, replace line feeds by spaces, trim,
    // then add the dots. With limit 2, "a\n\n\nb" is cut to "a\n", becomes "a " and then "a", and
    // gets its dots because the text was longer than the limit. A carriage return is kept.
    const Case cases[] = {
        {"fix\nthe bug", 60, "fix the bug"},
        {"  short  ", 60, "short"},
        {"abcdef", 6, "abcdef"},
        {"abcdefg", 6, "abcdef..."},
        {"abc   ", 3, "abc..."},  // only blanks beyond the limit still count
        {"ab\r\ncd", 60, "ab\r cd"},
        {"\u00e9\u00e9\u00e9\u00e9", 3, "\u00e9\u00e9\u00e9..."},
        {"a\n\n\nb", 2, "a..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(truncate_title(c.text, c.limit), c.title) << c.text;
    }
}

TEST(TruncateForSync, CutsOnlyWithTheFlagAndBeyondTenThousandCharacters) {
    // Exactly at the limit in characters but 20000 bytes long, so a limit counted in bytes would
    // cut it.
    const std::string exact = repeat("\u00e9", 10000);
    EXPECT_EQ(truncate_for_sync(exact, true), exact);
    const std::string longer = exact + "x";
    EXPECT_EQ(truncate_for_sync(longer, true), exact + "\n\n[truncated by tolv t sync --truncate]");
    // Without the flag even 20002 characters come back unchanged.
    EXPECT_EQ(truncate_for_sync(longer + longer, false), longer + longer);
}

// The cut made where a text lies gives what the copying cut gives, and trimming in place what
// trimming a view does.
TEST(TruncateForSync, InPlaceAgreesWithTheCopy) {
    const std::string exact = repeat("\u00e9", 10000);
    // Covers an empty text, one of blanks, one at the limit, one a character over, and one with
    // blanks around 10001 characters, where trimming and cutting could get in each other's way.
    for (const std::string& text : {std::string(), std::string(" \n"), exact, exact + "x", "  " + exact + "\u00e9 \t"}) {
        for (const bool truncate : {false, true}) {
            std::string cut = text;
            truncate_for_sync_in_place(cut, truncate);
            EXPECT_EQ(cut, truncate_for_sync(text, truncate)) << text.size() << truncate;
        }
        std::string trimmed = text;
        trim_in_place(trimmed);
        EXPECT_EQ(trimmed, trim_white_space(text)) << text.size();
    }
}

TEST(Slugify, RunsOfOtherCharactersBecomeOneHyphen) {
    struct Case {
        std::string_view text;
        std::string_view slug;
    };
    // Letters are lowered, and ASCII digits, underscores, dots and hyphens stay. A hyphen in the
    // text is kept as itself and so ends a run: in "a - b" each space gives one hyphen beside the
    // original, three together. Hyphens at the ends are not trimmed, and bytes that are not valid
    // UTF-8 count as other characters.
    const Case cases[] = {
        {"Hello World!", "hello-world-"},
        {"a - b", "a---b"},
        {"\u00c4BC", "-bc"},
        {"", ""},
        {"Session_01.jsonl", "session_01.jsonl"},
        {"  x  ", "-x-"},
        {"\xff\xfe", "-"},
        {"\u0663\u0664", "-"},  // digits outside ASCII
    };
    for (const Case& c : cases) {
        EXPECT_EQ(slugify(c.text), c.slug) << c.text;
    }
}

}  // namespace
}  // namespace tolv::sessions
