#include "core/file_owners.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/file_system.h"
#include "fake_server/temp_dir.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

namespace fs = std::filesystem;

// The other user of the machine in these tests, and its group (each has the other as its own).
constexpr uid_t kNeighbour = 65534;
constexpr gid_t kNeighbourGroup = 65534;

std::string refusal_of(const std::function<void()>& body) {
    try {
        body();
    } catch (const Error& error) {
        return error.chain();
    }
    return "";
}

void hand_to_neighbour(const std::string& path) {
    ASSERT_EQ(::lchown(path.c_str(), kNeighbour, kNeighbourGroup), 0) << path;
}

TEST(LockHolderTest, TheLineOfTheFileNamesItsHolder) {
    const struct {
        const char* what;
        std::string locks;
        std::optional<std::int64_t> holder;
    } cases[] = {
        {"a lock of the file", "1: FLOCK  ADVISORY  WRITE 19877 fe:00:247066 0 EOF\n", 19877},
        {"among others", "1: POSIX  ADVISORY  WRITE 12 fe:00:5 0 EOF\n2: FLOCK  ADVISORY  WRITE 40 fe:00:247066 0 EOF\n",
         40},
        {"a waiter holds nothing", "1: -> FLOCK  ADVISORY  WRITE 77 fe:00:247066 0 EOF\n", std::nullopt},
        {"the holder after its waiter",
         "1: FLOCK  ADVISORY  WRITE 19877 fe:00:247066 0 EOF\n1: -> FLOCK  ADVISORY  WRITE 77 fe:00:247066 0 EOF\n",
         19877},
        {"another file of the device", "1: FLOCK  ADVISORY  WRITE 19877 fe:00:247067 0 EOF\n", std::nullopt},
        {"the same inode on another device", "1: FLOCK  ADVISORY  WRITE 19877 fe:01:247066 0 EOF\n", std::nullopt},
        // A lock of an open file description names no process.
        {"no process", "1: OFDLCK ADVISORY  WRITE -1 fe:00:247066 0 EOF\n", std::nullopt},
        {"a process of another namespace", "1: FLOCK  ADVISORY  WRITE 0 fe:00:247066 0 EOF\n", std::nullopt},
        {"a line cut within the file's name", "1: FLOCK  ADVISORY  WRITE 19877 fe:00:2470", std::nullopt},
        {"no lines", "", std::nullopt},
        {"words that are no numbers", "x: FLOCK ADVISORY WRITE pid fe:zz:247066 0 EOF\n", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lock_holder_pid(c.locks, 0xfe, 0, 247066), c.holder) << c.what;
    }
    // Minor numbers past two digits, as the kernel prints them.
    EXPECT_EQ(lock_holder_pid("7: FLOCK  ADVISORY  WRITE 5 103:1a2:9 0 EOF\n", 0x103, 0x1a2, 9), 5);
}

TEST(LockHolderTest, TheHolderIsThisProcess) {
    test::TempDir temp;
    const std::string file = temp.file("held");
    test::write_file(file, "");
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const auto holder = lock_holder(fd);
    ::close(fd);
    if (!holder) {
        GTEST_SKIP() << "this system names no holder of a lock";
    }
    EXPECT_EQ(holder->pid, ::getpid());
    EXPECT_EQ(holder->uid, ::geteuid());
}

class OtherUsersTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root, to hand files to another user";
        }
        // The other user's folders lie in it: it must let them be reached.
        ASSERT_EQ(::chmod(temp.path().c_str(), 0711), 0);
    }

    test::TempDir temp;
    const DiskFileSystem disk;
};

// A link is followed where it is this user's or root's; one of another user is refused by name, as
// every link a path leads through, however it is spelt.
TEST_F(OtherUsersTest, OnlyLinksOfThisUserOrRootAreFollowed) {
    const std::string root_folder = temp.file("roots");
    fs::create_directories(root_folder + "/inner");
    fs::create_symlink(root_folder, temp.file("mine"));
    fs::create_symlink(root_folder, temp.file("theirs"));
    hand_to_neighbour(temp.file("theirs"));
    // A link of root's that leads on to one of the neighbour's.
    fs::create_symlink("theirs/inner", temp.file("chain"));
    fs::create_symlink("../theirs", root_folder + "/back");
    const struct {
        std::string path;
        std::string refused;  // the link named; empty: followed
    } cases[] = {
        {temp.file("mine/inner/file"), ""},
        {temp.file("theirs"), temp.file("theirs")},
        {temp.file("theirs/inner/file"), temp.file("theirs")},
        {temp.file("./theirs/../mine/inner"), temp.file("theirs")},
        {temp.file("chain/file"), temp.file("theirs")},
        {temp.file("mine/back/inner"), temp.file("theirs")},
        {temp.file("missing/theirs"), ""},
    };
    for (const auto& c : cases) {
        const std::string refusal = refusal_of([&] { refuse_links_of_other_users(disk, c.path); });
        EXPECT_EQ(refusal, c.refused.empty() ? "" : c.refused + " is a symbolic link of another user (nobody); not following it")
            << c.path;
    }
}

// A run as root writes no file of its own into a folder of another user: the folder that would take
// it is named, with its owner and the way to go on.
TEST_F(OtherUsersTest, RootMakesNothingInAFolderOfAnotherUser) {
    const std::string home = temp.file("home");
    fs::create_directories(home);
    hand_to_neighbour(home);
    const std::string refused =
        home + " is owned by another user (nobody): run it as that user, or with sudo -H";
    EXPECT_EQ(refusal_of([&] { refuse_root_in_folder_of_another_user(disk, home); }), refused);
    EXPECT_EQ(refusal_of([&] { refuse_root_in_folder_of_another_user(disk, home + "/.config/tool/"); }), refused);
    EXPECT_EQ(refusal_of([&] { create_own_private_dir(home + "/.config/tool"); }), refused);
    EXPECT_EQ(test::names_in(home), std::vector<std::string>{});
    EXPECT_EQ(refusal_of([&] { refuse_root_in_folder_of_another_user(disk, temp.file("own/deeper")); }), "");

    // A link of the neighbour's to a folder of root's is refused before anything is made through it.
    fs::create_directories(temp.file("roots"));
    fs::create_symlink(temp.file("roots"), home + "/.tool");
    hand_to_neighbour(home + "/.tool");
    EXPECT_EQ(refusal_of([&] { create_own_private_dir(home + "/.tool/state"); }),
              home + "/.tool is a symbolic link of another user (nobody); not following it");
    EXPECT_EQ(test::names_in(temp.file("roots")), std::vector<std::string>{});
}

// A settings file that says where the key goes is used only when no other user can change it; each
// refusal names the file, the reason and the fix.
TEST_F(OtherUsersTest, SettingsOthersCouldChangeAreNamedWithTheFix) {
    const std::string purpose = "where your key goes";
    struct Case {
        const char* what;
        std::function<void(const std::string& dir, const std::string& file)> make;
        std::string problem;  // after the file's path; empty: used
    };
    const auto chmod_to = [](const std::string& path, mode_t mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0); };
    const std::vector<Case> cases = {
        {"this user's, 0600", [](const std::string&, const std::string&) {}, ""},
        {"readable by all", [&](const std::string&, const std::string& f) { chmod_to(f, 0644); }, ""},
        {"writable by all",
         [&](const std::string&, const std::string& f) { chmod_to(f, 0666); },
         " is writable by other users, who could change where your key goes: not using it. Check what it holds, "
         "then make it yours alone: chmod go-w {file}"},
        {"writable by a group with other members",
         [&](const std::string&, const std::string& f) {
             ASSERT_EQ(::chown(f.c_str(), 0, kNeighbourGroup), 0);
             chmod_to(f, 0620);
         },
         " is writable by the group nogroup, who could change where your key goes: not using it. Check what it "
         "holds, then make it yours alone: chmod g-w {file}"},
        {"writable by a group of none but root",
         [&](const std::string&, const std::string& f) {
             ASSERT_EQ(::chown(f.c_str(), 0, 0), 0);
             chmod_to(f, 0660);
         },
         ""},
        {"owned by another user",
         [](const std::string&, const std::string& f) { hand_to_neighbour(f); },
         " is owned by another user (nobody), who could change where your key goes: not using it. Run it as that "
         "user, or with sudo -H"},
        {"in a folder all can write",
         [&](const std::string& d, const std::string&) { chmod_to(d, 0777); },
         " is in {dir}, which other users can write, who could change where your key goes: not using it. Make the "
         "folder yours alone: chmod go-w {dir}"},
        {"in a shared folder with the sticky bit", [&](const std::string& d, const std::string&) { chmod_to(d, 01777); },
         ""},
        {"in a folder of another user",
         [](const std::string& d, const std::string&) { hand_to_neighbour(d); },
         " is in {dir}, which is owned by another user (nobody), who could change where your key goes: not using "
         "it. Run it as that user, or with sudo -H"},
    };
    for (const auto& c : cases) {
        const std::string dir = temp.file(std::string("conf-") + std::to_string(&c - cases.data()));
        const std::string file = dir + "/config.json";
        fs::create_directories(dir);
        ::chmod(dir.c_str(), 0700);
        test::write_file(file, "{}");
        ::chmod(file.c_str(), 0600);
        c.make(dir, file);
        std::string expected = c.problem;
        for (const auto& [name, value] : {std::pair<std::string, std::string>{"{file}", file}, {"{dir}", dir}}) {
            for (auto at = expected.find(name); at != std::string::npos; at = expected.find(name)) {
                expected.replace(at, name.size(), value);
            }
        }
        const auto problem = settings_others_can_change(disk, file, purpose);
        EXPECT_EQ(problem.value_or(""), expected.empty() ? "" : file + expected) << c.what;
    }
    EXPECT_EQ(settings_others_can_change(disk, temp.file("none/config.json"), purpose), std::nullopt);

    // A link of the neighbour's decides which file is read: refused, whatever it leads to.
    const std::string dir = temp.file("linked");
    fs::create_directories(dir);
    test::write_file(temp.file("mine.json"), "{}");
    fs::create_symlink(temp.file("mine.json"), dir + "/config.json");
    hand_to_neighbour(dir + "/config.json");
    EXPECT_EQ(settings_others_can_change(disk, dir + "/config.json", purpose).value_or(""),
              dir + "/config.json leads through " + dir +
                  "/config.json, a symbolic link of another user (nobody), who could change where your key goes: not "
                  "using it. Put a file of your own in its place");
}

}  // namespace
}  // namespace tolv
