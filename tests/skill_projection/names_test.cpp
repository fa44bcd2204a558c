// Slugs, id hashes, front-matter names and the planning of host entry names.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "skill_projection/names.h"
#include "support/plain_scalar_names.h"

namespace tolv {
namespace {

// Letters are lower-cased, each run of other characters becomes one hyphen, hyphens at the ends
// are dropped, and the result is cut to 60 characters.
TEST(SkillNamesTest, Slugs) {
    struct Case {
        std::string name;
        std::string slug;
    };
    // In "Ünïcode" the first letter vanishes as a leading separator and the other turns into a
    // hyphen. "***" leaves nothing, so callers need a fallback. The last row would be 61
    // characters, 59 letters, a hyphen and "b"; the cut comes after the trimming, so its hyphen
    // stays at the end.
    const std::vector<Case> cases = {
        {"  My Skill!! 2 ", "my-skill-2"},
        {"Ünïcode", "n-code"},
        {"***", ""},
        {"Release Checklist", "release-checklist"},
        {"\xE2\x84\xAA" "elvin", "kelvin"},  // the Kelvin sign lower-cases to an ASCII k
        {std::string(70, 'x'), std::string(60, 'x')},
        {std::string(59, 'a') + " b", std::string(59, 'a') + "-"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(skill_folder_slug(c.name), c.slug) << c.name;
    }
}

TEST(SkillNamesTest, IdHashIsFnv1a) {
    // With no input the 64-bit hash is its starting value.
    EXPECT_EQ(skill_id_hash(""), "cbf29ce484222325");
    EXPECT_EQ(skill_id_hash("a"), "af63dc4c8601ec8c");
    // The folder name takes the slug and only twelve hexadecimal digits of the id's hash, not all
    // sixteen.
    EXPECT_EQ(projected_skill_folder_name("release-checklist", "sk1"), "release-checklist-824256195ce7");
}

TEST(SkillNamesTest, FrontMatterNames) {
    struct Case {
        std::string text;
        std::optional<std::string> name;
    };
    // The value must be a string in YAML's terms: "42" in quotes is one, a bare 42 or true is not.
    // An alias is refused even where it leads to a string. The last two rows have a good name but
    // nest 40 deep or run past 64 KiB, and that rejects the whole front matter.
    const std::vector<Case> cases = {
        {"---\nname: Writer\n---\nbody", "Writer"},
        {"\xEF\xBB\xBF---\r\nname:  'Release Checklist' \r\ndescription: x\r\n---\r\n", "Release Checklist"},
        {"---\nname: !custom Tagged\n---\n", "Tagged"},
        {"---\nname: \"42\"\n---\n", "42"},
        {"---\nmeta: {a: [1, 2]}\nname: After\n---\n", "After"},
        {"---\nname: 42\n---\n", std::nullopt},
        {"---\nname: true\n---\n", std::nullopt},
        {"---\nname: '   '\n---\n", std::nullopt},
        {"---\nname: [a]\n---\n", std::nullopt},
        {"name: Writer\n---\n", std::nullopt},
        {"---\nname: Writer\n", std::nullopt},
        {"---\n- name: Writer\n---\n", std::nullopt},
        {"---\nname: [unclosed\n---\n", std::nullopt},
        {"---\nbase: &a Writer\nname: *a\n---\n", std::nullopt},
        {"---\nx: " + std::string(40, '[') + std::string(40, ']') + "\nname: Writer\n---\n", std::nullopt},
        {"---\nname: Writer\npad: '" + std::string(70 * 1024, 'p') + "'\n---\n", std::nullopt},
    };
    for (const auto& c : cases) {
        // The message shows at most 60 characters, as one of the texts is about 70 KiB long.
        EXPECT_EQ(parse_front_matter_name(c.text), c.name) << c.text.substr(0, 60);
    }
}

// Every text of up to four characters drawn from those the forms are made of, and the fixed words
// with a character more or less: the same verdict as the core schema's pattern.
TEST(SkillNamesTest, PlainScalarVerdictsMatchTheCoreSchemaForms) {
    const std::string alphabet = "079aAfFxoeE.+-n~ ";
    std::vector<std::string> texts = {""};
    // from and to enclose the texts of the previous length, and each is extended by every
    // character. The 17 characters give 1 + 17 + 289 + 4913 + 83521 = 88741 texts. to is fixed
    // before the inner loops because the vector grows while they run.
    for (std::size_t from = 0, length = 1; length <= 4; ++length) {
        const std::size_t to = texts.size();
        for (std::size_t at = from; at < to; ++at) {
            for (const char c : alphabet) {
                texts.push_back(texts[at] + c);
            }
        }
        from = to;
    }
    for (const std::string word : {"null", "Null", "NULL", "true", "True", "TRUE", "false", "False", "FALSE", ".inf",
                                   "+.Inf", "-.INF", ".nan", ".NaN", ".NAN", "0o17", "0x1F", "0xfg", "1.5e+10"}) {
        // For "null" this adds "null", "ull", "nul", "null0", "-null" and "nUllnull": near misses
        // on either side of a fixed word, most of them too long for the loop above.
        texts.push_back(word);
        texts.push_back(word.substr(1));
        texts.push_back(word.substr(0, word.size() - 1));
        texts.push_back(word + "0");
        texts.push_back("-" + word);
        texts.push_back("nUll" + word);
    }
    for (const auto& text : texts) {
        // ASSERT stops at the first difference. A broken rule could otherwise report thousands of
        // them.
        ASSERT_EQ(plain_scalar_is_string(text), test::reference_plain_scalar_is_string(text)) << '"' << text << '"';
    }
}

// Names far longer than any stack holds recursions for: read in one pass, numbers refused as
// numbers at every length, whether or not the front matter that holds them is within its bound.
TEST(SkillNamesTest, LongPlainScalarNames) {
    for (const auto& c : test::long_scalar_names()) {
        EXPECT_EQ(plain_scalar_is_string(c.name), c.is_string) << c.label;
        const std::string text = "---\nname: " + c.name + "\n---\nbody\n";
        // A name is expected only if it is a string and within the length bound. The verdict on
        // the scalar itself, checked above, has no such bound.
        const std::optional<std::string> expected =
            c.is_string && c.name.size() <= test::kLongestFrontMatterName ? std::optional<std::string>(c.name)
                                                                          : std::nullopt;
        EXPECT_EQ(parse_front_matter_name(text), expected) << c.label;
    }
}

// Puts an issue on one line, with "-" where no existing entry is named.
std::string describe(const SkillHostProjectionIssue& issue) {
    return issue.skill_name + "|" + issue.managed_entry + "|" + issue.existing_entry.value_or("-") + "|" + issue.reason;
}

TEST(HostEntryPlanTest, CollisionsWithTheUserAndBetweenSkills) {
    // Listed out of order on purpose: "writer-b" comes before "writer-a", yet "writer-a" gets the
    // name, so the order of the managed entries decides and not that of the input.
    const std::vector<NamedSkillEntry> projected = {
        {"writer-b", "Writer"},
        {"writer-a", "Writer"},
        {"checklist-1", "Release Checklist"},
        {"noname-1", std::nullopt},
        {"stars-1", "***"},
        {"mine-1", "my skill"},
        {"theirs-1", "Theirs"},
        {"UPPER-1", "Upper"},
        {"upper-2", "UPPER"},
    };
    const std::vector<NamedSkillEntry> foreign = {
        {"Release-Checklist", std::nullopt},
        {"My-Skill", std::nullopt},
        {"someone", "Theirs"},
    };
    // Paths are compared without regard to case, so "My-Skill" blocks "my-skill", and a foreign
    // entry's declared name blocks an equal one under any folder. "Upper" and "UPPER" differ as
    // names but share the slug "upper", hence a path collision, while the two skills called
    // "Writer" collide by name.
    const HostEntryPlanning planning = plan_host_entries(projected, foreign);
    std::vector<std::string> plans;
    for (const auto& plan : planning.plans) {
        plans.push_back(plan.managed_entry + ">" + plan.host_entry);
    }
    // "***" has an empty slug, so "stars-1" keeps its managed name. Plans are in byte order of the
    // managed entry, capitals first.
    EXPECT_EQ(plans, (std::vector<std::string>{"UPPER-1>upper", "stars-1>stars-1", "writer-a>writer"}));
    std::vector<std::string> issues;
    for (const auto& issue : planning.issues) {
        issues.push_back(describe(issue));
    }
    // Issues also follow the managed entries, from "checklist-1" to "writer-b". A skill without a
    // name is reported under its managed entry, and one that lost to another skill names the host
    // entry the winner took.
    EXPECT_EQ(issues, (std::vector<std::string>{
                          "Release Checklist|checklist-1|Release-Checklist|path_collision",
                          "my skill|mine-1|My-Skill|path_collision",
                          "noname-1|noname-1|-|invalid_skill_name",
                          "Theirs|theirs-1|someone|name_collision",
                          "UPPER|upper-2|upper|path_collision",
                          "Writer|writer-b|writer|name_collision",
                      }));
    // existing_entry is left out when there is none, not written as null.
    EXPECT_EQ(issue_json(planning.issues[2]).dump(),
              R"({"skill_name":"noname-1","managed_entry":"noname-1","reason":"invalid_skill_name"})");
}

}  // namespace
}  // namespace tolv
