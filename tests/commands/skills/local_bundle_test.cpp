// Reading a skill folder on disk into the bundle `skills enroll PATH` uploads: what is collected,
// what is left out, the limits and the messages. Real folders, so that links are real links.
#include "commands/skills/local_bundle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>
#include <map>
#include <string>

#include "core/encoding/base64.h"
#include "core/error.h"
#include "core/file_system.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

namespace stdfs = std::filesystem;

class LocalBundleTest : public testing::Test {
protected:
    void file(const std::string& relative, const std::string& content = "x") {
        const stdfs::path path = stdfs::path(m_dir) / relative;
        stdfs::create_directories(path.parent_path());
        test::write_file(path.string(), content);
    }
    void link(const std::string& relative, const std::string& target) {
        const stdfs::path path = stdfs::path(m_dir) / relative;
        stdfs::create_directories(path.parent_path());
        ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    }
    std::string path(const std::string& relative) const { return m_dir + "/" + relative; }

    // The bundle's paths, each mapped to its decoded content.
    std::map<std::string, std::string> read(const std::string& given) const {
        std::map<std::string, std::string> decoded;
        for (const auto& [key, value] : read_local_skill_bundle(m_fs, given)) {
            decoded[key] = decode_base64_strict(value).value_or("<not base64>");
        }
        return decoded;
    }
    std::string failure(const std::string& given) const {
        try {
            (void)read_local_skill_bundle(m_fs, given);
        } catch (const Error& error) {
            return error.chain();
        }
        return "<no error>";
    }

    std::string m_dir = test::make_temp_dir();
    DiskFileSystem m_fs;
};

TEST_F(LocalBundleTest, CollectsVisibleFilesAndLeavesOutHiddenAndToolFolders) {
    file("s/SKILL.md", "# Skill");
    file("s/.env", "SECRET=1");
    file("s/.git/config");
    file("s/node_modules/x.js");
    file("s/.venv/bin/python");
    file("s/__pycache__/a.pyc");
    file("s/scripts/run.py", "print()");
    file("s/B.md", "b");
    file("s/lib/node_modules", "a file of that name");
    const std::map<std::string, std::string> expected = {
        {"B.md", "b"},
        {"SKILL.md", "# Skill"},
        {"lib/node_modules", "a file of that name"},
        {"scripts/run.py", "print()"},
    };
    EXPECT_EQ(read(path("s")), expected);
    EXPECT_EQ(read(path("s/SKILL.md")), expected);
    EXPECT_EQ(read_local_skill_bundle(m_fs, path("s")).at("SKILL.md"), "IyBTa2lsbA==");
}

TEST_F(LocalBundleTest, FollowsLinksOnlyInsideTheSkill) {
    file("s/SKILL.md", "top");
    file("s/refs/a.md", "a");
    file("outside/secret.txt", "keep out");
    link("s/alias.md", path("s/refs/a.md"));
    link("s/out", path("outside"));
    link("s/out.txt", path("outside/secret.txt"));
    link("s/loop", path("s"));
    link("s/.hidden-broken", path("s/none"));
    // "docs" sorts before "refs", so the folder's files come under the link's name and the real
    // folder is then skipped as visited.
    link("s/docs", path("s/refs"));
    const std::map<std::string, std::string> expected = {
        {"SKILL.md", "top"},
        {"alias.md", "a"},
        {"docs/a.md", "a"},
    };
    EXPECT_EQ(read(path("s")), expected);
}

// Deep enough that a walk resolving every folder on its way down took seconds; the links at the
// bottom are judged by where they really lead, as at the top.
TEST_F(LocalBundleTest, AFolderNestedDeepIsReadWholeWithItsLinksJudgedByWhereTheyLead) {
    std::string deep = "s";
    std::string below;
    ASSERT_EQ(::mkdir(path(deep).c_str(), 0755), 0);
    for (int level = 0; level < 1500; ++level) {
        deep += "/d";
        below += below.empty() ? "d" : "/d";
        // Level by level: std::filesystem fails to create the whole path at once at this depth.
        ASSERT_EQ(::mkdir(path(deep).c_str(), 0755), 0);
    }
    file("s/SKILL.md", "top");
    file("s/other/o.md", "o");
    file("outside/secret.txt", "keep out");
    file(deep + "/leaf.md", "leaf");
    link(deep + "/again", path("s/d/d"));
    link(deep + "/out", path("outside"));
    link(deep + "/rel.md", "leaf.md");
    link(deep + "/self", "../d");
    link(deep + "/side.md", path("s/SKILL.md"));
    link(deep + "/up", path("s"));
    // Reached through the link first ("d" sorts before "other"), so the real folder is then skipped.
    link(deep + "/zz", path("s/other"));
    const std::map<std::string, std::string> expected = {
        {"SKILL.md", "top"},
        {below + "/leaf.md", "leaf"},
        {below + "/rel.md", "leaf"},
        {below + "/side.md", "top"},
        {below + "/zz/o.md", "o"},
    };
    EXPECT_EQ(read(path("s")), expected);
}

// What the walk reads an entry listed as a file with: a link in its place is not followed, from the
// folder held for the walk or by its path.
TEST_F(LocalBundleTest, AnEntryOpenedWithoutFollowingLinksRefusesALink) {
    file("s/a.md", "a");
    file("outside/secret.txt", "keep out");
    link("s/b.md", path("outside/secret.txt"));
    const std::unique_ptr<DirHandle> dir = m_fs.open_dir(path("s"));
    EXPECT_EQ(dir->read_entry("a.md", 10), "a");
    EXPECT_EQ(dir->read_all("b.md", 10), "keep out");
    for (const auto& read : std::vector<std::function<std::string()>>{
             [&] { return dir->read_entry("b.md", 10); },
             [&] { return m_fs.open_entry(path("s/b.md")) != nullptr ? std::string("opened") : std::string(); }}) {
        try {
            const std::string text = read();
            ADD_FAILURE() << "read through the link: " << text;
        } catch (const FileError& error) {
            EXPECT_EQ(error.code(), ELOOP);
        }
    }
}

// The errno value of the `FileError` `act` throws; 0 when it throws none.
int failure_code(const std::function<void()>& act) {
    try {
        act();
    } catch (const FileError& error) {
        return error.code();
    }
    return 0;
}

std::vector<std::string> names(const std::vector<DirEntry>& entries) {
    std::vector<std::string> listed;
    for (const DirEntry& entry : entries) {
        listed.push_back(entry.name);
    }
    return listed;
}

// A folder held for a walk is entered as it is (a link at its name is refused), and what is read in
// it is read from the folder that was entered, wherever it was moved since, never through a link
// put at its name: a folder gives its descriptor up while one below it is read, and takes it back
// from that one's "..", else by its name only where that same folder is still there.
TEST_F(LocalBundleTest, AFolderHeldForAWalkIsReadWhereItWasEntered) {
    for (const std::string folder : {"sub", "gone"}) {
        file("s/" + folder + "/inner/deeper/a.md", "a");
        file("s/" + folder + "/z.md", "mine");
    }
    file("s/f.md", "f");
    file("outside/z.md", "keep out");
    file("outside/inner/deeper/a.md", "keep out");
    link("s/ln", path("outside"));
    const auto put_link = [&](const std::string& folder, const std::string& moved_to) {
        ASSERT_EQ(::rename(path(folder).c_str(), path(moved_to).c_str()), 0);
        link(folder, path("outside"));
    };
    const std::unique_ptr<DirHandle> top = m_fs.open_dir(path("s"));
    EXPECT_EQ(failure_code([&] { (void)top->enter("ln"); }), ENOTDIR);
    EXPECT_EQ(failure_code([&] { (void)top->enter("f.md"); }), ENOTDIR);
    EXPECT_EQ(failure_code([&] { (void)top->enter("none"); }), ENOENT);

    // Two levels below: the way back up passes a folder that gave its descriptor up too.
    const std::unique_ptr<DirHandle> sub = top->enter("sub");
    {
        const std::unique_ptr<DirHandle> inner = sub->enter("inner");
        const std::unique_ptr<DirHandle> deeper = inner->enter("deeper");
        put_link("s/sub", "s/sub-moved");
        EXPECT_EQ(deeper->read_entry("a.md", 10), "a");
    }
    EXPECT_EQ(sub->read_entry("z.md", 10), "mine");
    EXPECT_EQ(names(sub->list()), (std::vector<std::string>{"inner", "z.md"}));

    // Moved out of the folder it was entered from, the folder below leads back to it no more: what is
    // at the name now, a link or another folder, is refused.
    const std::unique_ptr<DirHandle> gone = top->enter("gone");
    {
        const std::unique_ptr<DirHandle> inner = gone->enter("inner");
        ASSERT_EQ(::rename(path("s/gone/inner").c_str(), path("s/inner-moved").c_str()), 0);
        put_link("s/gone", "s/gone-moved");
    }
    EXPECT_EQ(failure_code([&] { (void)gone->read_entry("z.md", 10); }), ENOTDIR);
    ASSERT_EQ(::unlink(path("s/gone").c_str()), 0);
    file("s/gone/z.md", "another folder's");
    EXPECT_EQ(failure_code([&] { (void)gone->read_entry("z.md", 10); }), ENOENT);
    EXPECT_EQ(failure_code([&] { (void)gone->list(); }), ENOENT);
}

TEST_F(LocalBundleTest, ABrokenVisibleLinkFails) {
    file("s/SKILL.md");
    link("s/broken", path("s/none"));
    EXPECT_EQ(failure(path("s")), "can't resolve " + path("s/broken") + ": No such file or directory");
}

TEST_F(LocalBundleTest, RootMessages) {
    file("s/skill.md");
    file("nested/sub/SKILL.md");
    file("other.txt");
    file("outlinked/SKILL.md", "far");
    link("only-link/SKILL.md", path("outlinked/SKILL.md"));
    EXPECT_EQ(failure(path("nope")), "can't read skill path " + path("nope") + ": No such file or directory");
    EXPECT_EQ(failure(path("s/skill.md")),
              "skill file must be named SKILL.md; pass that file or its containing directory");
    EXPECT_EQ(failure(path("s")), "skill directory has no SKILL.md at its top level");
    EXPECT_EQ(failure(path("nested")), "skill directory has no SKILL.md at its top level");
    EXPECT_EQ(failure("/dev/null"), "skill path must be a directory or SKILL.md file");
    // The link passes the top-level check but leads out of the skill, so nothing is collected.
    EXPECT_EQ(failure(path("only-link")), "skill directory had no readable files");
}

TEST_F(LocalBundleTest, FileCountLimit) {
    file("s/SKILL.md");
    for (int i = 1; i < 200; ++i) {
        file("s/f/" + std::to_string(1000 + i), "");
    }
    file("s/.hidden", "not counted");
    EXPECT_EQ(read(path("s")).size(), 200u);
    file("s/g", "");
    EXPECT_EQ(failure(path("s")), "skill is too large to import (maximum 200 files)");
}

TEST_F(LocalBundleTest, ByteLimit) {
    file("s/SKILL.md", std::string(5'242'880 - 10, 'a'));
    file("s/z", std::string(10, 'z'));
    EXPECT_EQ(read(path("s")).size(), 2u);
    file("s/z", std::string(11, 'z'));
    EXPECT_EQ(failure(path("s")), "skill is too large to import (maximum 5 MiB)");
}

TEST_F(LocalBundleTest, ANameThatIsNotUtf8Fails) {
    file("s/SKILL.md");
    file("s/bad\xff");
    EXPECT_EQ(failure(path("s")), "skill contains a path that isn't valid UTF-8");
}

}  // namespace
}  // namespace tolv
