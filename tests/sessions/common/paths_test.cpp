/*
 * Checks the text rules for paths and the project matching built on them. Normalizing, splitting
 * and match keys work on the text alone, while variants also ask a file system for the canonical
 * form. Project matching brings these together: both sides are turned into comparable keys, and a
 * project matches when a candidate shares one. Most cases use an in-memory file system; the one
 * about a NUL character needs real folders and a real symlink.
 */
#include "sessions/common/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core/env.h"
#include "core/file_system.h"
#include "support/memory_file_system.h"

namespace tolv::sessions {
namespace {

using Texts = std::vector<std::string>;

// Nothing is looked up on disk. In a/b/../../../c the first two parent steps remove b and a, and
// the third has nothing left to remove, so it stays and gives ../c. At the root such a step
// vanishes instead. Backslashes are not separators here and a tilde is not expanded.
TEST(NormalizePath, Lexically) {
    struct Case {
        std::string_view text;
        std::string_view normalized;
    };
    const Case cases[] = {
        {"", "."},
        {"/", "/"},
        {"//a//b/", "/a/b"},
        {"./a/./b", "a/b"},
        {"a/..", "."},
        {"a/../..", ".."},
        {"../../a", "../../a"},
        {"a/b/../../../c", "../c"},
        {"/../x", "/x"},
        {"C:/x/../y", "C:/y"},
        {"C:\\Users\\me", "C:\\Users\\me"},
        {"~/p/", "~/p"},
        {".", "."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalize_path(c.text), c.normalized) << c.text;
    }
}

// Drive paths are lower-cased as a whole and get forward slashes, while /Users/Me keeps its case
// because such paths can differ by case alone. The key is for comparing and should not be opened:
// the two leading slashes of a network path shrink to one.
TEST(PathMatchKey, SeparatorsAndDriveCase) {
    struct Case {
        std::string_view text;
        std::string_view key;
    };
    const Case cases[] = {
        {"C:\\Users\\Me\\Proj", "c:/users/me/proj"},
        {"C:\\Users\\Me\\..\\Proj\\", "c:/users/proj"},
        {"/Users/Me", "/Users/Me"},
        {"\\\\server\\share\\x", "/server/share/x"},
        {"c:/work/app/", "c:/work/app"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(path_match_key(c.text), c.key) << c.text;
    }
}

TEST(LastPathComponent, AfterTrailingSeparators) {
    struct Case {
        std::string_view text;
        std::string_view last;
    };
    // Both separators count, even mixed in one path, and trailing ones are skipped first. Text
    // made up of separators alone has no last component and gives empty text.
    const Case cases[] = {
        {"/a/b//", "b"}, {"C:\\Work\\App", "App"}, {"C:\\Work\\App\\\\", "App"},
        {"/", ""},       {"name", "name"},         {"", ""},
        {"a/b\\c", "c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(last_path_component(c.text), c.last) << c.text;
    }
    // The whole leading run goes, while the slash at the end stays.
    EXPECT_EQ(trim_start_char("//a/", '/'), "a/");
    EXPECT_EQ(dash_path_separators("/home/me\\x"), "-home-me-x");
}

TEST(RSplitPath, PiecesFromTheEnd) {
    // The splitter keeps its position between calls and hands out pieces from the right. Its end
    // is nullopt, which differs from an empty piece.
    RSplitPath split("a/b\\c");
    EXPECT_EQ(rsplit_path_next(split), "c");
    EXPECT_EQ(rsplit_path_next(split), "b");
    EXPECT_EQ(rsplit_path_next(split), "a");
    EXPECT_EQ(rsplit_path_next(split), std::nullopt);

    RSplitPath no_trailing("a/b/");
    // By default a trailing separator yields an empty first piece, as the last case shows;
    // clearing this flag before the first call skips it.
    no_trailing.allow_trailing_empty = false;
    EXPECT_EQ(rsplit_path_next(no_trailing), "b");

    RSplitPath trailing("a/b/");
    EXPECT_EQ(rsplit_path_next(trailing), "");
}

TEST(EnvPathOrDefault, TrimmedExpandedOrDefault) {
    // The value is trimmed before it is judged, so BLANK counts as unset, and before it is
    // expanded, since the tilde in TILDE would otherwise not be at the start.
    const MapEnv env{{"HOME", "/home/me"}, {"BLANK", "  "}, {"TILDE", "  ~/x "}, {"PLAIN", "/opt/y"}};
    EXPECT_EQ(env_path_or_default(env, "BLANK", "/default"), "/default");
    EXPECT_EQ(env_path_or_default(env, "UNSET", "/default"), "/default");
    EXPECT_EQ(env_path_or_default(env, "TILDE", "/default"), "/home/me/x");
    EXPECT_EQ(env_path_or_default(env, "PLAIN", "/default"), "/opt/y");
    EXPECT_EQ(strings_to_paths(env, {"~", "~/a", "b"}), (Texts{"/home/me", "/home/me/a", "b"}));
}

TEST(PathComponents, ComponentsAndTheFirstBelowABase) {
    // The root is a component of its own. Empty pieces and inner dots disappear, but a leading dot
    // and parent steps stay, unlike in normalize_path, which would turn ./a/../b into b.
    EXPECT_EQ(path_component_strings("/a//b/./c/"), (Texts{"/", "a", "b", "c"}));
    EXPECT_EQ(path_component_strings("./a/../b"), (Texts{".", "a", "..", "b"}));
    EXPECT_EQ(path_component_strings(""), Texts{});
    EXPECT_EQ(first_component_below("/a/b/c", "/a"), "b");
    EXPECT_EQ(first_component_below("/a/b/c", "/a/"), "b");
    EXPECT_EQ(first_component_below("/a", "/a"), std::nullopt);
    EXPECT_EQ(first_component_below("/x/b", "/a"), std::nullopt);
    // The comparison goes by whole components: /ab begins with the text /a but does not lie below
    // it.
    EXPECT_EQ(first_component_below("/ab/c", "/a"), std::nullopt);
    EXPECT_EQ(parent_path("sessions/abc/session.jsonl"), "sessions/abc");
    // A bare name has an empty parent, whereas the root has none; callers can tell the two apart
    // by the optional.
    EXPECT_EQ(parent_path("session.jsonl"), "");
    EXPECT_EQ(parent_path("/a"), "/");
    EXPECT_EQ(parent_path("/"), std::nullopt);
}

TEST(ProjectPathVariants, GivenCanonicalAndPrivateForms) {
    test::MemoryFileSystem fs;
    fs.add_dir("/private/tmp/p");
    fs.add_symlink("/tmp", "/private/tmp");
    fs.add_dir("/home/me/work");
    const MapEnv env{{"HOME", "/home/me"}};
    // The given form comes first, expanded and normalized. Here the canonical form and the form
    // with /private are the same text, so it appears once.
    EXPECT_EQ(project_path_variants(fs, env, "/tmp/p"), (Texts{"/tmp/p", "/private/tmp/p"}));
    // Nothing exists at /var/x, so there is no canonical form; the /private form comes from the
    // text alone. It needs a component below the folder, which is why plain /var gets no second
    // form. The prefix is also taken off, as /private/etc/x shows.
    EXPECT_EQ(project_path_variants(fs, env, "/var/x"), (Texts{"/var/x", "/private/var/x"}));
    EXPECT_EQ(project_path_variants(fs, env, "/var"), (Texts{"/var"}));
    EXPECT_EQ(project_path_variants(fs, env, "~/work/"), (Texts{"/home/me/work"}));
    EXPECT_EQ(project_path_variants(fs, env, "/private/etc/x"), (Texts{"/private/etc/x", "/etc/x"}));
}

// A recorded path with a NUL in it is no path on disk: it has no canonical form, so it does not reach
// the folder named by what comes before the NUL.
TEST(ProjectPathVariants, ATextWithNulHasNoCanonicalForm) {
    std::string root = (std::filesystem::temp_directory_path() / "tolv-variants-XXXXXX").string();
    // Replaces the six X characters inside the string's own buffer, so root holds the real folder
    // name afterwards.
    ASSERT_NE(::mkdtemp(root.data()), nullptr);
    std::filesystem::create_directory(root + "/proj");
    std::filesystem::create_directory_symlink(root + "/proj", root + "/link");
    DiskFileSystem fs;
    const MapEnv env{{"HOME", "/home/me"}};
    // The NUL is added as a one-character string because a literal would end at it. Cut at the
    // NUL, this text would name the link and resolve to proj, which the checks below rule out.
    const std::string with_nul = root + "/link" + std::string(1, '\0') + "x";
    const Texts variants = project_path_variants(fs, env, with_nul);
    ASSERT_FALSE(variants.empty());
    EXPECT_EQ(variants.front(), with_nul);
    EXPECT_EQ(std::count(variants.begin(), variants.end(), root + "/proj"), 0);
    EXPECT_FALSE(project_matches_any_path(fs, env, root + "/proj", {with_nul}, false));
    // The same link without the NUL does match, so the refusal above comes from the NUL and not
    // from the setup.
    EXPECT_TRUE(project_matches_any_path(fs, env, root + "/proj", {root + "/link"}, false));
    std::filesystem::remove_all(root);
}

TEST(ProjectMatchesAnyPath, KeysOfBothSides) {
    test::MemoryFileSystem fs;
    fs.add_dir("/private/tmp/p");
    fs.add_symlink("/tmp", "/private/tmp");
    const MapEnv env{{"HOME", "/home/me"}};
    struct Case {
        std::string_view project;
        Texts candidates;
        bool empty_value;
        bool matches;
    };
    // Empty text, __all__ and * match even without candidates, but * with spaces around it is an
    // ordinary name. With no candidates, a named project gets the value of the flag. Candidates
    // must be equal to the project, not below it, so /tmp/p/sub does not match /tmp/p/. The
    // /private/tmp/p row matches through the variants of its candidate.
    const Case cases[] = {
        {"", {}, false, true},
        {"__all__", {"/x"}, false, true},
        {"*", {}, false, true},
        {" * ", {}, false, false},
        {"/p", {}, true, true},
        {"/p", {}, false, false},
        {"C:\\Work\\App", {"/elsewhere", "c:/work/app/"}, false, true},
        {"/private/tmp/p", {"/tmp/p"}, false, true},
        {"/tmp/p/", {"/tmp/p/sub"}, false, false},
        {"~/proj", {"/home/me/proj"}, false, true},
        {"/Home/Me", {"/home/me"}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(project_matches_any_path(fs, env, c.project, c.candidates, c.empty_value), c.matches) << c.project;
    }

    TextSet set;
    // Both spellings normalize to /a/b, so the set ends up with one entry.
    insert_normalized_paths({"/a/./b", "/a/b/"}, set);
    EXPECT_EQ(set, (TextSet{"/a/b"}));
    TextSet keys;
    // The set holds match keys, not paths: C:\X is stored as c:/x, and the lookup turns c:/x/ into
    // the same key before searching.
    insert_path_match_keys({"C:\\X"}, keys);
    EXPECT_TRUE(contains_any_path_match_key({"/y", "c:/x/"}, keys));
    EXPECT_FALSE(contains_any_path_match_key({"/y"}, keys));
    EXPECT_FALSE(contains_any_path_match_key({"/y"}, TextSet{}));
}

// The project name `threads save` gives a thread is the project path's last component.
TEST(LastPathComponent, NamesAProject) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\work\\app\\", "app"}, {"app", "app"}, {"/srv/app", "app"}, {"///", ""}, {"", ""}, {"a/b\\c//", "c"},
    };
    for (const auto& [path, last] : cases) {
        EXPECT_EQ(last_path_component(path), last) << path;
    }
}

}  // namespace
}  // namespace tolv::sessions
