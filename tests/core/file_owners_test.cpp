#include "core/file_owners.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/file_system.h"
#include "fake_server/temp_dir.h"
#include "support/process_variable.h"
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
    // A run as root that sudo started, keeping HOME, unless a test says otherwise.
    test::ProcessVariable sudo{"SUDO_UID", "1000"};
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

// Where a folder of another user stops a run as root, the way out named is one that works where it
// runs: sudo -H where sudo started it; elsewhere (a container whose home is a volume of a user it has
// no account for) the variable that puts the refused folder or file in a folder of root's own.
TEST_F(OtherUsersTest, RootsWayOutNamesWhatWorksWhereItRuns) {
    const std::string home = temp.file("home");
    fs::create_directories(home + "/.vantorel-orvane");
    test::write_file(home + "/.vantorel-orvane/config.json", "{}");
    for (const auto& path : {home, home + "/.vantorel-orvane", home + "/.vantorel-orvane/config.json"}) {
        ASSERT_EQ(::chown(path.c_str(), 4242, 4242), 0);
    }
    const struct {
        std::optional<std::string> sudo_uid;
        std::string moved_by;
        std::string way;
    } cases[] = {
        {"1000", "TOLV_CLI_CONFIG_DIR", "run it as that user, or with sudo -H"},
        {"1000", "", "run it as that user, or with sudo -H"},
        {std::nullopt, "TOLV_CLI_CONFIG_DIR", "run it as that user, or set TOLV_CLI_CONFIG_DIR to a folder of your own"},
        {std::nullopt, "TOLV_CLIENT_SKILLS_HOME",
         "run it as that user, or set TOLV_CLIENT_SKILLS_HOME to a folder of your own"},
        {std::nullopt, "", "run it as that user"},
    };
    for (const auto& c : cases) {
        const test::ProcessVariable sudo("SUDO_UID", c.sudo_uid);
        const std::string label = c.sudo_uid.value_or("no sudo") + " " + c.moved_by;
        EXPECT_EQ(root_way_out(c.moved_by), c.way) << label;
        EXPECT_EQ(refusal_of([&] { create_own_private_dir(home + "/.vantorel-orvane/state", c.moved_by); }),
                  home + "/.vantorel-orvane is owned by another user (4242): " + c.way)
            << label;
        std::string sentence = c.way;
        sentence.front() = 'R';
        EXPECT_EQ(settings_others_can_change(disk, home + "/.vantorel-orvane/config.json", "where your key goes",
                                             c.moved_by)
                      .value_or(""),
                  home + "/.vantorel-orvane/config.json is owned by another user (4242), who could change where your "
                         "key goes: not using it. " + sentence)
            << label;
    }
    EXPECT_EQ(test::names_in(home + "/.vantorel-orvane"), std::vector<std::string>{"config.json"});
}

// The value of an access control list as the system keeps it: the version word, then the entries.
struct AclEntry {
    std::uint16_t tag;
    std::uint16_t perm;
    std::uint32_t id;
};
constexpr std::uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10, kOther = 0x20;
constexpr std::uint32_t kNoId = 0xFFFFFFFF;

std::string acl_value(const std::vector<AclEntry>& entries, std::uint32_t version = 2) {
    std::string value;
    const auto put = [&](std::uint32_t number, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            value.push_back(static_cast<char>((number >> (8 * i)) & 0xFF));
        }
    };
    put(version, 4);
    for (const AclEntry& entry : entries) {
        put(entry.tag, 2);
        put(entry.perm, 2);
        put(entry.id, 4);
    }
    return value;
}

// "users 1 2; groups 3; group; others", or "none" for a value that is no list.
std::string writers_shown(const std::optional<AclWriters>& writers) {
    if (!writers) {
        return "none";
    }
    std::string shown = "users";
    for (const auto uid : writers->users) {
        shown += " " + std::to_string(uid);
    }
    shown += "; groups";
    for (const auto gid : writers->groups) {
        shown += " " + std::to_string(gid);
    }
    return shown + (writers->owning_group ? "; group" : "") + (writers->others ? "; others" : "");
}

// Named users, named groups and the owning group write only as far as the mask lets them; others
// are never masked; a value that is no list of this version and shape gives nothing.
TEST(AccessAclTest, TheMaskLimitsAllButOthers) {
    const std::vector<AclEntry> plain = {{kUserObj, 6, kNoId}, {kGroupObj, 4, kNoId}, {kOther, 4, kNoId}};
    const auto with = [&](std::vector<AclEntry> more) {
        std::vector<AclEntry> entries = plain;
        entries.insert(entries.end(), more.begin(), more.end());
        return acl_value(entries);
    };
    const struct {
        const char* what;
        std::string value;
        std::string writers;
    } cases[] = {
        {"the owner alone", acl_value(plain), "users; groups"},
        {"a named user through the mask", with({{kUser, 6, 65534}, {kMask, 6, kNoId}}), "users 65534; groups"},
        {"a named user the mask stops", with({{kUser, 6, 65534}, {kMask, 4, kNoId}}), "users; groups"},
        {"a named group", with({{kGroup, 2, 100}, {kMask, 7, kNoId}}), "users; groups 100"},
        {"the owning group, no mask",
         acl_value({{kUserObj, 6, kNoId}, {kGroupObj, 6, kNoId}, {kOther, 4, kNoId}}), "users; groups; group"},
        {"the owning group the mask stops",
         acl_value({{kUserObj, 6, kNoId}, {kGroupObj, 6, kNoId}, {kMask, 4, kNoId}, {kOther, 0, kNoId}}),
         "users; groups"},
        {"others, whatever the mask", acl_value({{kUserObj, 6, kNoId}, {kGroupObj, 4, kNoId}, {kMask, 0, kNoId},
                                                 {kOther, 2, kNoId}}),
         "users; groups; others"},
        {"the mask before the entries", acl_value({{kMask, 4, kNoId}, {kUser, 6, 7}, {kUserObj, 6, kNoId}}),
         "users; groups"},
        {"a header alone", acl_value({}), "users; groups"},
        {"another version", acl_value(plain, 1), "none"},
        {"a cut entry", acl_value(plain).substr(0, 4 + 8 * 2 + 5), "none"},
        {"an unknown tag", with({{0x40, 6, 1}}), "none"},
        {"no header", "", "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(writers_shown(access_acl_writers(c.value)), c.writers) << c.what;
    }
}

// A settings file, or its folder, that an access control list lets another user write is not used,
// as one its mode bits let them write; the fix named takes exactly the entries that let them in away
// (`setfacl`, where a chmod would only mask them and leave a folder's default list, which gives them
// to what is made in it), and the file is used once it is done.
TEST_F(OtherUsersTest, AnAccessListLettingAnotherUserWriteCountsAsTheModeDoes) {
    const std::string purpose = "where your key goes";
    const std::string dir = temp.file("conf");
    const std::string file = dir + "/config.json";
    fs::create_directories(dir);
    ASSERT_EQ(::chmod(dir.c_str(), 0700), 0);
    test::write_file(file, "{}");
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    const auto set_acl = [](const std::string& path, const std::vector<AclEntry>& entries,
                            const char* name = "system.posix_acl_access") {
        const std::string value = acl_value(entries);
        return ::setxattr(path.c_str(), name, value.data(), value.size(), 0);
    };
    const std::vector<AclEntry> neighbour_writes = {
        {kUserObj, 6, kNoId}, {kUser, 6, kNeighbour}, {kGroupObj, 0, kNoId}, {kMask, 6, kNoId}, {kOther, 0, kNoId}};
    if (set_acl(file, neighbour_writes) != 0) {
        if (errno == ENOTSUP) {
            GTEST_SKIP() << "this file system keeps no access control lists";
        }
        FAIL() << "setxattr: " << errno;
    }
    const std::string file_refused = ", who could change where your key goes: not using it. Check what it holds, "
                                     "then make it yours alone: ";
    EXPECT_EQ(settings_others_can_change(disk, file, purpose).value_or(""),
              file + " is writable by the user nobody" + file_refused + "setfacl -x u:nobody " + file);
    // The fix named: the entry goes, and the mask is made again of what is left (as setfacl does).
    ASSERT_EQ(set_acl(file, {{kUserObj, 6, kNoId}, {kGroupObj, 0, kNoId}, {kMask, 0, kNoId}, {kOther, 0, kNoId}}),
              0);
    EXPECT_EQ(settings_others_can_change(disk, file, purpose), std::nullopt);

    // The file's group is one with another member.
    ASSERT_EQ(::chown(file.c_str(), static_cast<uid_t>(-1), kNeighbourGroup), 0);
    const struct {
        const char* what;
        std::vector<AclEntry> entries;
        std::string problem;  // after the file's path; empty: used
    } cases[] = {
        {"a named group with other members",
         {{kUserObj, 6, kNoId}, {kGroupObj, 0, kNoId}, {kGroup, 6, kNeighbourGroup}, {kMask, 6, kNoId},
          {kOther, 0, kNoId}},
         " is writable by the group nogroup" + file_refused + "setfacl -x g:nogroup {file}"},
        {"the owning group behind a mask",
         {{kUserObj, 6, kNoId}, {kGroupObj, 6, kNoId}, {kMask, 6, kNoId}, {kOther, 0, kNoId}},
         " is writable by the group nogroup" + file_refused + "setfacl -m g::r-- {file}"},
        {"the owning group with no mask",
         {{kUserObj, 6, kNoId}, {kGroupObj, 6, kNoId}, {kOther, 0, kNoId}},
         " is writable by the group nogroup" + file_refused + "chmod g-w {file}"},
        {"others beside a named user",
         {{kUserObj, 6, kNoId}, {kUser, 6, kNeighbour}, {kGroupObj, 0, kNoId}, {kMask, 6, kNoId},
          {kOther, 6, kNoId}},
         " is writable by other users" + file_refused + "setfacl -x u:nobody -m o::r-- {file}"},
        {"others alone", {{kUserObj, 6, kNoId}, {kGroupObj, 0, kNoId}, {kMask, 0, kNoId}, {kOther, 2, kNoId}},
         " is writable by other users" + file_refused + "chmod go-w {file}"},
        {"a named user that is root",
         {{kUserObj, 6, kNoId}, {kUser, 6, 0}, {kGroupObj, 0, kNoId}, {kMask, 6, kNoId}, {kOther, 0, kNoId}},
         ""},
        {"a named user the mask stops",
         {{kUserObj, 6, kNoId}, {kUser, 6, kNeighbour}, {kGroupObj, 0, kNoId}, {kMask, 4, kNoId},
          {kOther, 0, kNoId}},
         ""},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(set_acl(file, c.entries), 0) << c.what;
        std::string expected = c.problem;
        if (const auto at = expected.find("{file}"); at != std::string::npos) {
            expected.replace(at, 6, file);
        }
        EXPECT_EQ(settings_others_can_change(disk, file, purpose).value_or(""),
                  expected.empty() ? "" : file + expected)
            << c.what;
    }

    // The folder: whoever it lets write could put another file in its place; the entries of its default
    // list that would let them write what is made in it go too.
    ASSERT_EQ(set_acl(file, {{kUserObj, 6, kNoId}, {kGroupObj, 0, kNoId}, {kOther, 0, kNoId}}), 0);
    ASSERT_EQ(set_acl(dir, {{kUserObj, 7, kNoId}, {kUser, 7, kNeighbour}, {kGroupObj, 0, kNoId}, {kMask, 7, kNoId},
                            {kOther, 0, kNoId}}),
              0);
    const std::string folder_refused = file + " is in " + dir +
                                       ", which the user nobody can write, who could change where your key goes: "
                                       "not using it. Make the folder yours alone: ";
    EXPECT_EQ(settings_others_can_change(disk, file, purpose).value_or(""),
              folder_refused + "setfacl -x u:nobody " + dir);
    ASSERT_EQ(set_acl(dir,
                      {{kUserObj, 7, kNoId}, {kUser, 7, kNeighbour}, {kGroupObj, 0, kNoId}, {kMask, 7, kNoId},
                       {kOther, 0, kNoId}},
                      "system.posix_acl_default"),
              0);
    EXPECT_EQ(settings_others_can_change(disk, file, purpose).value_or(""),
              folder_refused + "setfacl -x u:nobody,d:u:nobody " + dir);
    ASSERT_EQ(set_acl(dir, {{kUserObj, 7, kNoId}, {kGroupObj, 0, kNoId}, {kMask, 0, kNoId}, {kOther, 0, kNoId}}), 0);
    ASSERT_EQ(set_acl(dir, {{kUserObj, 7, kNoId}, {kGroupObj, 0, kNoId}, {kMask, 0, kNoId}, {kOther, 0, kNoId}},
                      "system.posix_acl_default"),
              0);
    EXPECT_EQ(settings_others_can_change(disk, file, purpose), std::nullopt);
}

}  // namespace
}  // namespace tolv
