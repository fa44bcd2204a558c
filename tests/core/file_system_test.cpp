// Creating a file whole where nothing may be yet: the content lands in one step, and a path taken by
// a file or a folder is refused without touching it or leaving a temporary file behind. Replacing a
// file with a text written as it is made.
#include "core/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>
#include <utility>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/own_locks.h"
#include "support/flagless_renames.h"
#include "support/memory_file_system.h"
#include "support/run_tolv.h"
#include "support/without_room.h"

namespace tolv {
namespace {

std::size_t entries_in(const std::string& dir) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) {
        ++count;
    }
    return count;
}

TEST(FileCreateTest, CreatesTheFileWithPrivateMode) {
    const std::string dir = test::make_temp_dir();
    create_file_atomically(dir + "/new.json", "{}", process_is_running);
    EXPECT_EQ(test::read_file(dir + "/new.json"), "{}");
    const auto perms = std::filesystem::status(dir + "/new.json").permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(entries_in(dir), 1U);
}

// Whoever can open a lock file can hold it: one made, or found open to others, is this user's alone.
TEST(FileLockTest, TheLockFileIsThisUsersAlone) {
    const std::string dir = test::make_temp_dir();
    DiskFileSystem disk;
    const auto mode_of = [](const std::string& path) {
        return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
    };
    const auto owner_only = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    LockTaker taker = own_lock_taker(std::chrono::seconds(1), [](const std::optional<LockHolder>&) { return "held"; });
    disk.lock_exclusive(dir + "/made.lock", taker)->release();
    EXPECT_EQ(mode_of(dir + "/made.lock"), owner_only);
    test::write_file(dir + "/found.lock", "");
    ASSERT_EQ(::chmod((dir + "/found.lock").c_str(), 0644), 0);
    disk.lock_exclusive(dir + "/found.lock", taker)->release();
    EXPECT_EQ(mode_of(dir + "/found.lock"), owner_only);
}

TEST(FileCreateTest, ATakenPathIsNeverReplaced) {
    const std::string dir = test::make_temp_dir();
    test::write_file(dir + "/taken", "old");
    std::filesystem::create_directory(dir + "/folder");
    for (const std::string name : {"taken", "folder"}) {
        try {
            create_file_atomically(dir + "/" + name, "new", process_is_running);
            ADD_FAILURE() << name << " was replaced";
        } catch (const FileError& error) {
            EXPECT_EQ(error.code(), EEXIST) << name;
        }
    }
    EXPECT_EQ(test::read_file(dir + "/taken"), "old");
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/folder"));
    EXPECT_EQ(entries_in(dir), 2U);
}

// A file made only where none was, whose content cannot be written (a full disk), is not left behind
// empty or torn.
TEST(FileCreateTest, AnExclusiveWriteWhoseContentCannotBeWrittenLeavesNoFile) {
    const std::string dir = test::make_temp_dir();
    DiskFileSystem disk;
    EXPECT_EQ(test::error_without_room([&] { disk.write_file(dir + "/marker.tmp", "content", 0644, true); }),
              "File too large");
    EXPECT_EQ(entries_in(dir), 0U);
}

// Pieces small and large, and single bytes across the buffer's edge, land in order whatever the file
// system; the file replaced is private and no temporary file stays.
TEST(FileReplaceTest, AStreamedWriteReplacesTheFileWithWhatWasPut) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"{}", "\n"},
        {std::string(64 * 1024 - 1, 'a'), "b", "c", std::string(200 * 1024, 'd'), "e"},
        {std::string(100, 'x'), std::string(64 * 1024, 'y'), std::string(3, 'z')},
    };
    for (const auto& pieces : cases) {
        std::string expected;
        for (const std::string& piece : pieces) {
            expected += piece;
        }
        const auto write = [&pieces](std::ostream& out) {
            for (const std::string& piece : pieces) {
                if (piece.size() == 1) {
                    out << piece[0];
                } else {
                    out << piece;
                }
            }
        };
        const std::string dir = test::make_temp_dir();
        test::write_file(dir + "/card.json", "old");
        DiskFileSystem disk;
        disk.write_atomic_streamed(dir + "/card.json", write);
        EXPECT_EQ(test::read_file(dir + "/card.json"), expected);
        const auto perms = std::filesystem::status(dir + "/card.json").permissions();
        EXPECT_EQ(perms & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        EXPECT_EQ(entries_in(dir), 1U);

        test::MemoryFileSystem memory;
        memory.make_dirs("/w", 0755);
        memory.write_atomic_streamed("/w/card.json", write);
        EXPECT_EQ(memory.read_all("/w/card.json", 1u << 20), expected);
    }
}

// A replacement made ready before its content is known holds nothing but its temporary file beside
// the old one: dropped, it leaves the folder as it was; committed, the new file is in place alone,
// whatever a rehearsal wrote before it.
TEST(FileReplaceTest, APreparedReplacementHoldsOnlyItsTemporaryFileUntilCommitted) {
    const std::string dir = test::make_temp_dir();
    const std::string file = dir + "/config.json";
    test::write_file(file, "old");
    {
        const PreparedReplacement dropped(file, process_is_running);
        std::vector<std::string> names = test::names_in(dir);
        ASSERT_EQ(names.size(), 2U);
        EXPECT_EQ(atomic_temp_name_pid("config.json", names[1]), ::getpid()) << names[1];
        EXPECT_EQ(test::read_file(file), "old");
    }
    EXPECT_EQ(test::names_in(dir), std::vector<std::string>{"config.json"});
    EXPECT_EQ(test::read_file(file), "old");

    // Committed as it is, or over a longer rehearsal that it leaves no byte of.
    for (const bool rehearsed : {false, true}) {
        test::write_file(file, "old");
        PreparedReplacement kept(file, process_is_running);
        if (rehearsed) {
            kept.rehearse(std::string(10000, 'x'));
            EXPECT_EQ(test::read_file(file), "old");
        }
        kept.commit("new");
        EXPECT_EQ(test::read_file(file), "new") << rehearsed;
        EXPECT_EQ(test::names_in(dir), std::vector<std::string>{"config.json"}) << rehearsed;
        EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
}

// A text that fails while it is made leaves the old file whole, and so does a folder that is missing.
TEST(FileReplaceTest, AStreamedWriteThatFailsLeavesTheOldFile) {
    const std::string dir = test::make_temp_dir();
    test::write_file(dir + "/card.json", "old");
    DiskFileSystem disk;
    EXPECT_THROW(disk.write_atomic_streamed(dir + "/card.json",
                                            [](std::ostream& out) {
                                                out << std::string(100 * 1024, 'a');
                                                throw std::runtime_error("broken off");
                                            }),
                 std::runtime_error);
    EXPECT_EQ(test::read_file(dir + "/card.json"), "old");
    EXPECT_EQ(entries_in(dir), 1U);
    try {
        disk.write_atomic_streamed(dir + "/none/card.json", [](std::ostream& out) { out << "new"; });
        ADD_FAILURE() << "written into a missing folder";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), ENOENT);
    }
}

// A file written to a place the user names lands where the name points, and the name stays what it
// was: a link stays a link, a FIFO or a device is written into, a descriptor's name is written into
// that descriptor. Every case runs in a folder of its own, which is all the write may change.
class UserFileTest : public ::testing::Test {
protected:
    struct Entry {
        std::filesystem::file_type type;
        std::string link_target;  // a link's, as stored
    };

    // What the folder holds: each entry's name, type and a link's target.
    std::map<std::string, Entry> entries() const {
        std::map<std::string, Entry> found;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir)) {
            const auto status = std::filesystem::symlink_status(entry.path());
            found[entry.path().filename().string()] =
                Entry{status.type(), status.type() == std::filesystem::file_type::symlink
                                         ? std::filesystem::read_symlink(entry.path()).string()
                                         : std::string()};
        }
        return found;
    }

    unsigned mode_of(const std::string& name) const {
        struct stat st {};
        EXPECT_EQ(::stat((m_dir + "/" + name).c_str(), &st), 0) << name;
        return st.st_mode & 07777;
    }

    void write(const std::string& name) {
        m_disk.write_user_file(m_dir + "/" + name, kText, WholeFileWrite{0600, RenameMode::Replace});
    }

    static constexpr std::string_view kText = "{\n  \"card\": 1\n}\n";
    const std::string m_dir = test::make_temp_dir();
    DiskFileSystem m_disk;
};

TEST_F(UserFileTest, ARegularFileIsReplacedWholeKeepingItsBits) {
    test::write_file(m_dir + "/card.json", std::string(5000, 'x'));
    ::chmod((m_dir + "/card.json").c_str(), 0640);
    write("card.json");
    EXPECT_EQ(test::read_file(m_dir + "/card.json"), kText);
    EXPECT_EQ(mode_of("card.json"), 0640U);
    EXPECT_EQ(entries_in(m_dir), 1U);

    // A new file gets the mode asked for; set-id bits are no part of what a replaced one keeps.
    write("new.json");
    EXPECT_EQ(mode_of("new.json"), 0600U);
    ::chmod((m_dir + "/new.json").c_str(), 04750);
    write("new.json");
    EXPECT_EQ(mode_of("new.json"), 0750U);
    EXPECT_EQ(entries_in(m_dir), 2U);
}

TEST_F(UserFileTest, ALinkStaysALinkAndItsFileIsReplaced) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> links;  // name, target
    };
    const std::vector<Case> cases = {
        {{{"card.json", "t.json"}}},
        {{{"card.json", "sub/../t.json"}}},
        {{{"card.json", "middle"}, {"middle", "t.json"}}},
        {{{"card.json", "middle"}, {"middle", "TARGET_ABSOLUTE"}}},
    };
    for (const Case& c : cases) {
        for (const auto& entry : std::filesystem::directory_iterator(m_dir)) {
            std::filesystem::remove_all(entry.path());
        }
        std::filesystem::create_directory(m_dir + "/sub");
        test::write_file(m_dir + "/t.json", "old");
        ::chmod((m_dir + "/t.json").c_str(), 0644);
        std::map<std::string, Entry> before = entries();
        for (const auto& [name, target] : c.links) {
            const std::string stored = target == "TARGET_ABSOLUTE" ? m_dir + "/t.json" : target;
            std::filesystem::create_symlink(stored, m_dir + "/" + name);
            before[name] = Entry{std::filesystem::file_type::symlink, stored};
        }
        write("card.json");
        EXPECT_EQ(test::read_file(m_dir + "/t.json"), kText) << c.links.back().second;
        EXPECT_EQ(mode_of("t.json"), 0644U);
        const std::map<std::string, Entry> after = entries();
        ASSERT_EQ(after.size(), before.size());
        for (const auto& [name, entry] : before) {
            ASSERT_TRUE(after.contains(name)) << name;
            EXPECT_EQ(after.at(name).type, entry.type) << name;
            EXPECT_EQ(after.at(name).link_target, entry.link_target) << name;
        }
    }
}

TEST_F(UserFileTest, ADanglingLinkOrAFolderIsRefusedAndNothingIsWritten) {
    std::filesystem::create_symlink("gone/t.json", m_dir + "/card.json");
    std::filesystem::create_symlink("none.json", m_dir + "/other.json");
    std::filesystem::create_directory(m_dir + "/folder");
    for (const std::string name : {"card.json", "other.json"}) {
        try {
            write(name);
            ADD_FAILURE() << name << " was written";
        } catch (const FileError&) {
            ADD_FAILURE() << name << " refused without naming it";
        } catch (const Error& error) {
            EXPECT_EQ(error.chain(), m_dir + "/" + name + " is a dangling symbolic link; not replacing it");
        }
    }
    try {
        write("folder");
        ADD_FAILURE() << "a folder was written";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), EISDIR);
    }
    EXPECT_TRUE(std::filesystem::is_empty(m_dir + "/folder"));
    EXPECT_EQ(entries_in(m_dir), 3U);
    EXPECT_EQ(entries().at("card.json").link_target, "gone/t.json");
}

TEST_F(UserFileTest, AFifoIsWrittenIntoForItsReader) {
    const std::string fifo = m_dir + "/card.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string read;
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        char buffer[4096];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            read.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
    });
    try {
        write("card.json");
    } catch (...) {
        // The reader waits for a writer: one that gives up at once lets it go.
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        reader.join();
        throw;
    }
    reader.join();
    EXPECT_EQ(read, kText);
    EXPECT_EQ(entries().at("card.json").type, std::filesystem::file_type::fifo);
    EXPECT_EQ(entries_in(m_dir), 1U);
}

// A descriptor's name, reached through a link, is written into the descriptor: a pipe gets the text,
// and a file open to append grows by it, neither cut nor replaced. Descriptors of the test's own are
// used, never the process's standard streams.
TEST_F(UserFileTest, ADescriptorsNameIsWrittenIntoTheDescriptor) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const std::string log = m_dir + "/log";
    test::write_file(log, "earlier\n");
    const int appending = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(appending, 0);
    struct stat before {};
    ASSERT_EQ(::stat(log.c_str(), &before), 0);

    std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(ends[1]), m_dir + "/to-pipe");
    std::filesystem::create_symlink("/proc/thread-self/fd/" + std::to_string(appending), m_dir + "/to-log");
    std::filesystem::create_symlink("to-log", m_dir + "/to-link");
    write("to-pipe");
    ::close(ends[1]);
    std::string piped;
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
        piped.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(ends[0]);
    EXPECT_EQ(piped, kText);

    write("to-log");
    write("to-link");
    ::close(appending);
    EXPECT_EQ(test::read_file(log), "earlier\n" + std::string(kText) + std::string(kText));
    struct stat after {};
    ASSERT_EQ(::stat(log.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 1U);
    for (const std::string name : {"to-pipe", "to-log", "to-link"}) {
        EXPECT_EQ(entries().at(name).type, std::filesystem::file_type::symlink) << name;
    }
    EXPECT_EQ(entries_in(m_dir), 4U);
}

// A run's disk writes into a descriptor's name only when the run's caller handed that descriptor over.
// Any other is not there, as a shell tells it: one the run opened itself (a connection to the server)
// is refused like one that is not open at all, and neither gets a byte.
TEST_F(UserFileTest, OnlyADescriptorTheCallerHandedOverIsWrittenInto) {
    int handed[2];
    int own[2];
    ASSERT_EQ(::pipe2(handed, O_CLOEXEC | O_NONBLOCK), 0);
    ASSERT_EQ(::pipe2(own, O_CLOEXEC | O_NONBLOCK), 0);
    const int closed = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(closed, 0);
    ::close(closed);
    DiskFileSystem run_disk(process_is_running, [&](int fd) { return fd == handed[1]; });
    const auto read_all_of = [](int fd) {
        std::string read;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            read.append(buffer, static_cast<std::size_t>(n));
        }
        return read;
    };
    struct Case {
        std::string target;
        bool written;
    };
    const std::vector<Case> cases = {
        {"/proc/self/fd/" + std::to_string(handed[1]), true},
        {"/dev/fd/" + std::to_string(handed[1]), true},
        {"/proc/self/fd/" + std::to_string(own[1]), false},
        {"/dev/fd/" + std::to_string(own[1]), false},
        {"/proc/thread-self/fd/" + std::to_string(own[1]), false},
        {"/proc/self/fd/" + std::to_string(closed), false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string link = m_dir + "/out" + std::to_string(i);
        std::filesystem::create_symlink(cases[i].target, link);
        for (const std::string& path : {cases[i].target, link}) {
            try {
                const std::optional<int> into =
                    run_disk.write_user_file(path, kText, WholeFileWrite{0600, RenameMode::Replace});
                EXPECT_TRUE(cases[i].written) << path << " was written";
                EXPECT_EQ(into, std::optional<int>(handed[1])) << path;
            } catch (const FileError& error) {
                EXPECT_FALSE(cases[i].written) << path << ": " << error.what();
                EXPECT_EQ(error.code(), ENOENT) << path;
                EXPECT_STREQ(error.what(), "No such file or directory") << path;
            }
            EXPECT_EQ(read_all_of(handed[0]), cases[i].written ? std::string(kText) : "") << path;
            EXPECT_EQ(read_all_of(own[0]), "") << path;
        }
        EXPECT_TRUE(std::filesystem::is_symlink(link));
    }
    EXPECT_EQ(entries_in(m_dir), cases.size());
    for (const int fd : {handed[0], handed[1], own[0], own[1]}) {
        ::close(fd);
    }
}

// A character device made in the test's own folder (the system's null device), where the test may
// make one.
TEST_F(UserFileTest, ADeviceIsWrittenIntoInPlace) {
    const std::string device = m_dir + "/null";
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "no device can be made here: " << std::strerror(errno);
    }
    write("null");
    EXPECT_EQ(entries().at("null").type, std::filesystem::file_type::character);
    EXPECT_EQ(entries_in(m_dir), 1U);
}

TEST_F(UserFileTest, ASocketIsRefused) {
    const std::string path = m_dir + "/s";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    try {
        write("s");
        ADD_FAILURE() << "a socket was written";
    } catch (const FileError& error) {
        EXPECT_STREQ(error.what(), "Is a socket");
    }
    ::close(fd);
    EXPECT_EQ(entries().at("s").type, std::filesystem::file_type::socket);
    EXPECT_EQ(entries_in(m_dir), 1U);
}

// Where nothing may be replaced, whatever is at the path is refused, a link or a FIFO included.
TEST_F(UserFileTest, WithoutReplacingAnyTakenPathIsRefused) {
    test::write_file(m_dir + "/t.json", "old");
    std::filesystem::create_symlink("t.json", m_dir + "/link");
    std::filesystem::create_symlink("none", m_dir + "/dangling");
    ASSERT_EQ(::mkfifo((m_dir + "/fifo").c_str(), 0600), 0);
    for (const std::string name : {"t.json", "link", "dangling", "fifo"}) {
        try {
            m_disk.write_user_file(m_dir + "/" + name, kText, WholeFileWrite{0600, RenameMode::NoReplace});
            ADD_FAILURE() << name << " was written";
        } catch (const FileError& error) {
            EXPECT_EQ(error.code(), EEXIST) << name;
        }
    }
    EXPECT_EQ(test::read_file(m_dir + "/t.json"), "old");
    EXPECT_EQ(entries_in(m_dir), 4U);
    m_disk.write_user_file(m_dir + "/new.json", kText, WholeFileWrite{0600, RenameMode::NoReplace});
    EXPECT_EQ(test::read_file(m_dir + "/new.json"), kText);
}

// Where the file system takes no flags on a rename (a network one, one served through FUSE), a rename
// that must replace nothing looks, then renames plainly: a folder or a file moves to a free name, and
// nothing that is there is replaced, an empty folder included. The same on the disk (in a child that
// refuses renames with flags as such a file system does) and on its twin.
TEST(FlaglessRenameTest, ARenameThatReplacesNothingLooksFirst) {
    const struct {
        const char* from;
        const char* to;
        int code;
    } cases[] = {
        {"full", "moved", 0},   {"moved", "empty", EEXIST},         {"moved", "note", EEXIST},
        {"note", "other-note", EEXIST}, {"note", "free-note", 0},
    };
    std::vector<int> expected;
    for (const auto& c : cases) {
        expected.push_back(c.code);
    }
    // The code each case ends with, in order (0: renamed).
    const auto run_cases = [&](FileSystem& fs, const std::string& root) {
        std::vector<int> codes;
        for (const auto& c : cases) {
            try {
                fs.rename(root + "/" + c.from, root + "/" + c.to, RenameMode::NoReplace);
                codes.push_back(0);
            } catch (const FileError& error) {
                codes.push_back(error.code());
            }
        }
        return codes;
    };

    test::MemoryFileSystem memory;
    memory.add_file("/m/full/mine.md", "mine");
    memory.add_dir("/m/empty");
    memory.add_file("/m/note", "note");
    memory.add_file("/m/other-note", "other");
    memory.refuse_rename_flags();
    EXPECT_EQ(run_cases(memory, "/m"), expected);
    EXPECT_EQ(memory.paths(), (std::vector<std::string>{"/", "/m", "/m/empty", "/m/free-note", "/m/moved",
                                                         "/m/moved/mine.md", "/m/other-note"}));
    EXPECT_EQ(memory.content("/m/moved/mine.md"), "mine");
    EXPECT_EQ(memory.content("/m/other-note"), "other");
    EXPECT_EQ(memory.content("/m/free-note"), "note");

    const std::string root = test::make_temp_dir();
    std::filesystem::create_directories(root + "/full");
    std::filesystem::create_directories(root + "/empty");
    test::write_file(root + "/full/mine.md", "mine");
    test::write_file(root + "/note", "note");
    test::write_file(root + "/other-note", "other");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!test::refuse_rename_flags_from_now()) {
            ::_exit(3);
        }
        DiskFileSystem disk;
        ::_exit(run_cases(disk, root) == expected ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) {
        GTEST_SKIP() << "this system lets no process refuse renames with flags";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the disk ended a case otherwise than its twin";
    EXPECT_EQ(test::names_in(root), (std::vector<std::string>{"empty", "free-note", "moved", "other-note"}));
    EXPECT_TRUE(std::filesystem::is_empty(root + "/empty"));
    EXPECT_EQ(test::read_file(root + "/moved/mine.md"), "mine");
    EXPECT_EQ(test::read_file(root + "/other-note"), "other");
    EXPECT_EQ(test::read_file(root + "/free-note"), "note");
}

// A file named by someone other than the user, the same on the disk and on its in-memory twin: a new
// or regular file is written, a link (the one in the folder, never one the user named as the folder),
// a FIFO or a folder is refused naming it, and a name that is not one plain component is refused.
TEST(OfferedFileTest, TheDiskAndItsTwinKeepTheSameRule) {
    struct Tree {
        FileSystem& fs;
        std::string root;
        std::string fifo_is;  // what the refusal calls a FIFO
    };
    const std::string disk_root = test::make_temp_dir();
    std::filesystem::create_directories(disk_root + "/out/folder.zip");
    std::filesystem::create_directories(disk_root + "/elsewhere");
    test::write_file(disk_root + "/elsewhere/notes.txt", "notes");
    test::write_file(disk_root + "/out/wiki.zip", "old");
    ::chmod((disk_root + "/out/wiki.zip").c_str(), 04640);
    std::filesystem::create_symlink(disk_root + "/elsewhere/notes.txt", disk_root + "/out/link.zip");
    std::filesystem::create_directory_symlink(disk_root + "/out", disk_root + "/via");
    ASSERT_EQ(::mkfifo((disk_root + "/out/fifo.zip").c_str(), 0600), 0);
    DiskFileSystem disk;

    test::MemoryFileSystem memory;
    memory.add_dir("/m/out/folder.zip");
    memory.add_file("/m/elsewhere/notes.txt", "notes");
    memory.add_file("/m/out/wiki.zip", "old");
    memory.set_mode("/m/out/wiki.zip", 04640);
    memory.add_symlink("/m/out/link.zip", "/m/elsewhere/notes.txt");
    memory.add_symlink("/m/via", "/m/out");
    memory.add_other("/m/out/fifo.zip");

    for (const Tree& tree : {Tree{disk, disk_root, "is a FIFO"}, Tree{memory, "/m", "is not a regular file"}}) {
        const struct {
            std::string dir;
            std::string name;
            std::string refusal;  // empty: written
            unsigned mode;
        } cases[] = {
            {"/out", "new.zip", "", 0644},
            {"/via", "wiki.zip", "", 0640},
            {"/out", std::string(255, 'n'), "", 0644},
            {"/via", "link.zip", "is a symbolic link", 0},
            {"/out", "fifo.zip", tree.fifo_is, 0},
            {"/out", "folder.zip", "is a directory", 0},
        };
        for (const auto& c : cases) {
            const std::string dir = tree.root + c.dir;
            const std::string label = tree.root + " " + c.name.substr(0, 12);
            if (c.refusal.empty()) {
                tree.fs.write_offered_file(dir, c.name, "zip", 0644);
                EXPECT_EQ(tree.fs.read_all(tree.root + "/out/" + c.name, 100), "zip") << label;
                EXPECT_EQ(tree.fs.info(tree.root + "/out/" + c.name).mode, c.mode) << label;
                continue;
            }
            try {
                tree.fs.write_offered_file(dir, c.name, "zip", 0644);
                ADD_FAILURE() << label << " was written";
            } catch (const FileError& error) {
                ADD_FAILURE() << label << ": " << error.what();
            } catch (const Error& error) {
                EXPECT_EQ(error.chain(), dir + "/" + c.name + " " + c.refusal + "; not replacing it") << label;
            }
        }
        EXPECT_EQ(tree.fs.read_all(tree.root + "/elsewhere/notes.txt", 100), "notes") << tree.root;
        EXPECT_EQ(tree.fs.info(tree.root + "/out/link.zip").type, FileType::Symlink) << tree.root;
        EXPECT_EQ(tree.fs.info(tree.root + "/out/fifo.zip").type, FileType::Other) << tree.root;
        EXPECT_EQ(tree.fs.list(tree.root + "/out/folder.zip").size(), 0U) << tree.root;
        EXPECT_EQ(tree.fs.list(tree.root + "/out").size(), 6U) << tree.root;
        for (const std::string& name : std::vector<std::string>{"", ".", "..", "a/b", std::string("a\0b", 3)}) {
            try {
                tree.fs.write_offered_file(tree.root + "/out", name, "zip", 0644);
                ADD_FAILURE() << tree.root << " wrote " << name;
            } catch (const FileError& error) {
                EXPECT_EQ(error.code(), EINVAL) << tree.root << " " << name;
            }
        }
        EXPECT_EQ(tree.fs.list(tree.root + "/out").size(), 6U) << tree.root;
    }
}

}  // namespace
}  // namespace tolv
