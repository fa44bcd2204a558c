// Editing another application's file while that application rewrites it: a file held open for writing
// (or, where the system cannot tell, changed moments ago) is read once it is quiet, within a bound; a
// rewrite that lands between the read and the rename is kept and the edit made again on it, a file
// that never stands still is left as the application wrote it with an earlier backup as it was, a
// text read half written is never written back, and a file this user could not change where it lies,
// or reached through another user's link, is refused.
#include "core/application_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/error.h"
#include "core/file_system.h"
#include "support/hooked_disk.h"
#include "support/manual_clock.h"
#include "support/memory_file_system.h"
#include "support/process_variable.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

using SeenTexts = std::vector<std::optional<std::string>>;

// The edit of these tests: a line added at the end. `seen` gathers the texts it is handed.
auto adding_a_line(SeenTexts& seen) {
    return [&seen](const std::optional<std::string>& text) {
        seen.push_back(text);
        return ApplicationFileChange::replace(text.value_or("") + "tolv = true\n");
    };
}

// As an application that rewrites its file in place does it: cut, then written.
void rewrite_in_place(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
}

unsigned mode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

ApplicationFileEdit with_backup(const std::string& path) {
    return ApplicationFileEdit{std::size_t{1} << 20, path + ".bak"};
}

// The error the edit of `path` on `fs` with a line added ends in; none when it ends well.
std::optional<std::string> edit_error(FileSystem& fs, Clock& clock, const std::string& path, SeenTexts& seen) {
    try {
        edit_application_file(fs, clock, path, with_backup(path), adding_a_line(seen));
    } catch (const Error& error) {
        return error.chain();
    }
    return std::nullopt;
}

// The clock twin, and an application that ends its rewrite at a moment of it: a sleep that passes that
// moment stops there while the application acts, then goes on.
class ClockOfAWriter final : public Clock {
public:
    std::chrono::system_clock::time_point now() const override { return m_clock.now(); }
    std::chrono::steady_clock::time_point steady_now() const override { return m_clock.steady_now(); }
    void sleep_for(std::chrono::milliseconds duration) override {
        if (m_act && m_slept + duration >= m_at) {
            const std::chrono::milliseconds before = m_at - m_slept;
            advance(before);
            std::exchange(m_act, nullptr)();
            duration -= before;
        }
        advance(duration);
    }
    // `act` runs once `at` has been slept.
    void at(std::chrono::milliseconds at, std::function<void()> act) {
        m_at = at;
        m_act = std::move(act);
    }
    std::chrono::milliseconds slept() const { return m_slept; }
    std::int64_t now_ns() const {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(now().time_since_epoch()).count();
    }

private:
    void advance(std::chrono::milliseconds duration) {
        m_clock.advance(duration);
        m_slept += duration;
    }

    test::ManualClock m_clock;
    std::chrono::milliseconds m_slept{0};
    std::chrono::milliseconds m_at{0};
    std::function<void()> m_act;
};

TEST(ApplicationFileEdit, ARewriteBetweenTheReadAndTheRenameIsEditedAgain) {
    const std::string theirs = "model = \"theirs\"\n[mcp_servers.docs]\ncommand = \"docs\"\n";
    struct Row {
        std::string name;
        std::function<void(const std::string& path)> rewrite;
        std::string left;  // what the application left
        unsigned mode;
    };
    const Row rows[] = {
        {"by rename",
         [&](const std::string& path) {
             test::write_file(path + ".new", theirs);
             ::chmod((path + ".new").c_str(), 0600);
             std::filesystem::rename(path + ".new", path);
         },
         theirs, 0600},
        {"in place", [&](const std::string& path) { rewrite_in_place(path, theirs); }, theirs, 0640},
        {"cut to nothing", [&](const std::string& path) { rewrite_in_place(path, ""); }, "", 0640},
    };
    for (const Row& row : rows) {
        const std::string dir = test::make_temp_dir();
        const std::string path = dir + "/config.toml";
        test::write_file(path, "model = \"m\"\n");
        ::chmod(path.c_str(), 0640);
        test::HookedDisk disk;
        int rewrites = 0;
        disk.before_replace = [&](const std::string& at) {
            if (rewrites++ == 0) {
                row.rewrite(at);
            }
        };
        SeenTexts seen;
        SystemClock clock;
        const ApplicationFileEdited edited =
            edit_application_file(disk, clock, path, with_backup(path), adding_a_line(seen));
        EXPECT_TRUE(edited.changed) << row.name;
        EXPECT_EQ(edited.before, row.left) << row.name;
        EXPECT_EQ(seen, (SeenTexts{"model = \"m\"\n", row.left})) << row.name;
        EXPECT_EQ(test::read_file(path), row.left + "tolv = true\n") << row.name;
        EXPECT_EQ(test::read_file(path + ".bak"), row.left) << row.name;
        EXPECT_EQ(mode_of(path), row.mode) << row.name;
        EXPECT_EQ(test::names_in(dir), (std::vector<std::string>{"config.toml", "config.toml.bak"})) << row.name;
    }
}

// Rewritten before every rename (each time longer, as a time of one coarse tick may not tell): five
// tries, then the file is left as the application last wrote it, named in the error, and the backup an
// earlier run made stays as it was: only the attempt that replaces the file writes one.
TEST(ApplicationFileEdit, AFileChangedAtEveryTryIsLeftAsTheApplicationWroteIt) {
    const std::string dir = test::make_temp_dir();
    const std::string path = dir + "/config.toml";
    test::write_file(path, "model = \"m\"\n");
    test::write_file(path + ".bak", "model = \"earlier\"\n");
    test::HookedDisk disk;
    int rewrites = 0;
    const auto version = [](int n) { return "model = \"" + std::string(static_cast<std::size_t>(n), 'x') + "\"\n"; };
    disk.before_replace = [&](const std::string& at) {
        if (at == path) {
            rewrite_in_place(at, version(++rewrites));
        }
    };
    SeenTexts seen;
    SystemClock clock;
    EXPECT_EQ(edit_error(disk, clock, path, seen),
              path + " changed while it was being edited, 5 times in a row; left as it is");
    EXPECT_EQ(rewrites, 5);
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(test::read_file(path), version(5));
    EXPECT_EQ(test::read_file(path + ".bak"), "model = \"earlier\"\n");
    EXPECT_EQ(test::names_in(dir), (std::vector<std::string>{"config.toml", "config.toml.bak"}));
}

// A text read while the file changed never reaches the file again: a read between two looks that
// differ is made again, and so is an edit that failed over a file changed since it was read. An edit
// that fails over a file standing still fails the whole, nothing written.
TEST(ApplicationFileEdit, ATextReadHalfWrittenIsReadAgain) {
    const std::string path = "/h/settings.json";
    const std::string half = "{\"theme\": \"da";
    const std::string whole = "{\"theme\": \"dark\"}";
    struct Row {
        std::string name;
        std::function<void(test::MemoryFileSystem& at)> arm;
        // Throws over a text that is no JSON object after `meanwhile` (when given) ran once.
        std::function<void()> meanwhile;
        SeenTexts seen;
        std::optional<std::string> error;
    };
    test::MemoryFileSystem fs;
    int opens = 0;
    const Row rows[] = {
        {"rewritten while read",
         [&](test::MemoryFileSystem& at) {
             at.before_open([&](const std::string& opened) {
                 if (opened == path && opens++ == 0) {
                     at.add_file(path, whole);
                 }
             });
         },
         nullptr, SeenTexts{whole}, std::nullopt},
        {"read half written", [](test::MemoryFileSystem&) {}, [&] { fs.add_file(path, whole); }, SeenTexts{half, whole},
         std::nullopt},
        {"half written, and left so", [](test::MemoryFileSystem&) {}, nullptr, SeenTexts{half}, "not an object"},
    };
    for (const Row& row : rows) {
        fs = test::MemoryFileSystem();
        fs.add_file(path, half);
        opens = 0;
        row.arm(fs);
        SeenTexts seen;
        bool ran = false;
        const auto edit = [&](const std::optional<std::string>& text) {
            seen.push_back(text);
            if (text != whole) {
                if (row.meanwhile && !ran) {
                    ran = true;
                    row.meanwhile();
                }
                throw Error("not an object");
            }
            return ApplicationFileChange::replace(*text + "\n");
        };
        std::optional<std::string> error;
        test::ManualClock clock;
        try {
            edit_application_file(fs, clock, path, with_backup(path), edit);
        } catch (const Error& failure) {
            error = failure.chain();
        }
        EXPECT_EQ(seen, row.seen) << row.name;
        EXPECT_EQ(error, row.error) << row.name;
        EXPECT_EQ(fs.content(path), row.error ? half : whole + "\n") << row.name;
        EXPECT_EQ(fs.content(path + ".bak"), row.error ? std::nullopt : std::optional(whole)) << row.name;
    }
}

// A file the user could not write where it lies is not replaced behind their back: a read-only one
// (their own, as the file system twin has it), or one of another user's (on the disk, where only root
// can make one).
TEST(ApplicationFileEdit, AFileThisUserCouldNotChangeIsRefused) {
    test::MemoryFileSystem fs;
    fs.add_file("/h/config.toml", "model = \"m\"\n");
    fs.set_mode("/h/config.toml", 0444);
    const auto paths = fs.paths();
    SeenTexts seen;
    test::ManualClock clock;
    EXPECT_EQ(edit_error(fs, clock, "/h/config.toml", seen),
              "/h/config.toml is read-only for this user; not replacing it");
    EXPECT_EQ(fs.paths(), paths);
    EXPECT_EQ(fs.content("/h/config.toml"), "model = \"m\"\n");

    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root gives a file to another user";
    }
    const std::string dir = test::make_temp_dir();
    const std::string path = dir + "/config.toml";
    test::write_file(path, "model = \"m\"\n");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    DiskFileSystem disk;
    EXPECT_EQ(edit_error(disk, clock, path, seen), path + " belongs to another user; not replacing it");
    EXPECT_EQ(test::read_file(path), "model = \"m\"\n");
    EXPECT_EQ(test::names_in(dir), std::vector<std::string>{"config.toml"});
}

// A run as root (sudo keeping HOME, or a container whose home is a volume of another user) makes no
// file or folder in a folder of another user's, which that user could then neither read nor replace:
// it refuses before it writes anything, naming the folder and a way that works where it runs. In a
// folder of its own it edits as ever.
TEST(ApplicationFileEdit, RootMakesNothingInAFolderOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root meets folders of another user it may write into";
    }
    const struct {
        std::string name;
        std::vector<std::string> users_folders;  // in the home, made and given to another user in order
        std::string edited;                      // in the home
        std::optional<std::string> sudo_uid;
        std::optional<std::string> refused;      // the folder named, in the home; none: the edit is made
    } rows[] = {
        {"a new file in the user's folder", {"", ".codex"}, ".codex/config.toml", std::nullopt, ".codex"},
        {"a new folder in the user's home", {""}, ".codex/config.toml", std::nullopt, ""},
        {"under sudo", {"", ".codex"}, ".codex/config.toml", "1000", ".codex"},
        {"a folder of root's in the user's home", {""}, "roots/config.toml", std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        const test::ProcessVariable sudo("SUDO_UID", row.sudo_uid);
        const std::string home = test::make_temp_dir();
        ASSERT_EQ(::chmod(home.c_str(), 0755), 0);
        for (const std::string& folder : row.users_folders) {
            const std::string path = folder.empty() ? home : home + "/" + folder;
            std::filesystem::create_directories(path);
            ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0) << row.name;
        }
        if (row.edited.starts_with("roots/")) {
            std::filesystem::create_directories(home + "/roots");
        }
        const auto before = test::names_in(home);
        DiskFileSystem disk;
        SystemClock clock;
        SeenTexts seen;
        const std::string path = home + "/" + row.edited;
        ApplicationFileEdit how{std::size_t{1} << 20};
        how.moved_by = "HOME";
        std::optional<std::string> error;
        try {
            edit_application_file(disk, clock, path, how, adding_a_line(seen));
        } catch (const Error& failure) {
            error = failure.chain();
        }
        if (row.refused) {
            const std::string folder = row.refused->empty() ? home : home + "/" + *row.refused;
            EXPECT_EQ(error, folder + " is owned by another user (nobody): run it as that user, or " +
                                 (row.sudo_uid ? "with sudo -H" : "set HOME to a folder of your own"))
                << row.name;
            EXPECT_EQ(test::names_in(home), before) << row.name;
            if (row.users_folders.size() > 1) {
                EXPECT_EQ(test::names_in(folder), std::vector<std::string>{}) << row.name;
            }
        } else {
            EXPECT_EQ(error, std::nullopt) << row.name;
            EXPECT_EQ(test::read_file(path), "tolv = true\n") << row.name;
        }
    }
}

// An application that rewrites its file in place cuts it, then writes: a file held open for writing is
// read once it is closed, and where no lease tells that, once it has been seen unchanged for a second
// of this machine's monotonic clock, whatever dates its times hold (a file server's clock 5 s ahead or
// behind). A wait that outlasts the bound leaves the file, and the backup an earlier run made, as they
// were, and says how long it waited; a file untouched for a second costs no wait where a lease tells.
TEST(ApplicationFileEdit, AFileBeingWrittenIsReadOnceItIsQuiet) {
    using std::chrono::milliseconds;
    const std::string path = "/h/config.toml";
    const std::string theirs = "model = \"theirs\"\n[mcp_servers.docs]\ncommand = \"docs\"\n";
    const std::string earlier = "model = \"earlier\"\n";
    const std::string mine = "model = \"mine\"\n";
    struct Row {
        std::string name;
        bool leases;
        // How the application leaves the file as the edit starts (the clock's time given)...
        std::function<void(test::MemoryFileSystem& fs, std::int64_t now_ns)> start;
        // ...and when it has written its text and closed the file; none: only once the edit has ended.
        std::optional<milliseconds> done_after;
        bool opened_while_read;  // it opens the file for writing, not yet cutting it, as tolv reads it
        std::optional<std::string> error;
        milliseconds waited;
        std::int64_t skew_ns = 0;  // how far the times the application's writes get are from the clock
    };
    const auto mine_long_ago = [&](test::MemoryFileSystem& fs, std::int64_t now_ns) {
        fs.add_file(path, mine, now_ns - kSecond);
    };
    const auto cut_and_held = [&](test::MemoryFileSystem& fs, std::int64_t now_ns) {
        fs.add_file(path, "", now_ns);
        fs.set_open_for_writing(path, true);
    };
    const auto cut_at = [&](std::int64_t skew_ns) {
        return [&, skew_ns](test::MemoryFileSystem& fs, std::int64_t now_ns) {
            fs.add_file(path, "", now_ns + skew_ns);
            fs.set_open_for_writing(path, true);
        };
    };
    const auto written_at = [&](std::int64_t offset_ns) {
        return [&, offset_ns](test::MemoryFileSystem& fs, std::int64_t now_ns) {
            fs.add_file(path, theirs, now_ns + offset_ns);
        };
    };
    const Row rows[] = {
        {"held open, cut, past the edit's end", true, cut_and_held, std::nullopt, false,
         path + " was still being written by another program after 5 seconds; left as it is", milliseconds(5000)},
        {"held open, cut, written 100 ms later", true, cut_and_held, milliseconds(100), false, std::nullopt,
         milliseconds(100)},
        {"opened while read, written 100 ms later", true, mine_long_ago, milliseconds(100), true, std::nullopt,
         milliseconds(100)},
        {"cut, written 100 ms later, no leases", false, cut_and_held, milliseconds(100), false, std::nullopt,
         milliseconds(1100)},
        {"untouched for a second", true, written_at(-kSecond), std::nullopt, false, std::nullopt, milliseconds(0)},
        {"untouched for a second, no leases", false, written_at(-kSecond), std::nullopt, false, std::nullopt,
         milliseconds(1000)},
        {"changed at half a second ago, no leases", false, written_at(-kSecond / 2), std::nullopt, false, std::nullopt,
         milliseconds(1000)},
        {"changed two seconds ahead of the clock (another machine's), no leases", false, written_at(2 * kSecond),
         std::nullopt, false, std::nullopt, milliseconds(1000)},
        {"cut, written 100 ms later, no leases, times 5 s ahead", false, cut_at(5 * kSecond), milliseconds(100), false,
         std::nullopt, milliseconds(1100), 5 * kSecond},
        {"cut, written 100 ms later, no leases, times 5 s behind", false, cut_at(-5 * kSecond), milliseconds(100),
         false, std::nullopt, milliseconds(1100), -5 * kSecond},
    };
    for (const Row& row : rows) {
        test::MemoryFileSystem fs;
        ClockOfAWriter clock;
        fs.set_leases(row.leases);
        fs.add_file(path + ".bak", earlier);
        row.start(fs, clock.now_ns());
        const auto done = [&] {
            fs.add_file(path, theirs, clock.now_ns() + row.skew_ns);
            fs.set_open_for_writing(path, false);
        };
        if (row.done_after) {
            clock.at(*row.done_after, done);
        }
        bool opened = !row.opened_while_read;
        fs.before_open([&](const std::string& at) {
            if (at == path && !opened) {
                opened = true;
                fs.set_open_for_writing(path, true);
            }
        });
        const auto paths = fs.paths();
        SeenTexts seen;
        EXPECT_EQ(edit_error(fs, clock, path, seen), row.error) << row.name;
        EXPECT_EQ(clock.slept(), row.waited) << row.name;
        if (row.error) {
            done();
            EXPECT_EQ(seen, SeenTexts{}) << row.name;
            EXPECT_EQ(fs.content(path), theirs) << row.name;
            EXPECT_EQ(fs.content(path + ".bak"), earlier) << row.name;
            EXPECT_EQ(fs.paths(), paths) << row.name;
        } else {
            EXPECT_EQ(seen, SeenTexts{theirs}) << row.name;
            EXPECT_EQ(fs.content(path), theirs + "tolv = true\n") << row.name;
            EXPECT_EQ(fs.content(path + ".bak"), theirs) << row.name;
        }
    }
}

// What is read is the file the last look found quiet: an application that cuts its file right after
// that look (as the reader asks for its lease) and writes its text 100 ms later, or moves a new file
// over it, is watched again, and its text is what the edit starts from, not the cut one. So where the
// run found the file quiet before, unchanged since; and where a lease tells, the writer is waited for.
TEST(ApplicationFileEdit, WhatIsReadIsTheFileFoundQuiet) {
    using std::chrono::milliseconds;
    const std::string path = "/h/config.toml";
    const std::string mine = "model = \"mine\"\n";
    const std::string theirs = "model = \"theirs\"\n[mcp_servers.docs]\ncommand = \"docs\"\n";
    enum class Change : std::uint8_t { CutThenWritten, MovedOver };
    struct Row {
        std::string name;
        bool leases;
        bool found_before;  // a read of the run found the file quiet before the edit
        Change change;
        milliseconds at;  // the time of the lease asked for after the look it follows
        milliseconds waited;
    };
    const Row rows[] = {
        {"cut after the look that found it quiet, no leases", false, false, Change::CutThenWritten, milliseconds(1000),
         milliseconds(2100)},
        {"cut after a look that found it as the run found it quiet, no leases", false, true, Change::CutThenWritten,
         milliseconds(1000), milliseconds(2100)},
        {"moved over after the look that found it quiet, no leases", false, false, Change::MovedOver,
         milliseconds(1000), milliseconds(2025)},
        {"cut after the look, with leases", true, false, Change::CutThenWritten, milliseconds(0), milliseconds(100)},
    };
    for (const Row& row : rows) {
        test::MemoryFileSystem fs;
        ClockOfAWriter clock;
        fs.set_leases(row.leases);
        fs.add_file(path, mine, clock.now_ns() - 10 * kSecond);
        QuietFiles quiet;
        if (row.found_before) {
            EXPECT_EQ(read_application_file(fs, clock, path, std::size_t{1} << 20, &quiet), mine) << row.name;
        }
        bool changed = false;
        fs.before_lease([&](const std::string&) {
            if (changed || clock.slept() != row.at) {
                return;
            }
            changed = true;
            if (row.change == Change::MovedOver) {
                fs.add_file(path, theirs, clock.now_ns());
                return;
            }
            fs.add_file(path, "", clock.now_ns());
            fs.set_open_for_writing(path, true);
            clock.at(row.at + milliseconds(100), [&] {
                fs.add_file(path, theirs, clock.now_ns());
                fs.set_open_for_writing(path, false);
            });
        });
        ApplicationFileEdit how = with_backup(path);
        how.quiet = &quiet;
        SeenTexts seen;
        edit_application_file(fs, clock, path, how, adding_a_line(seen));
        EXPECT_TRUE(changed) << row.name;
        EXPECT_EQ(seen, SeenTexts{theirs}) << row.name;
        EXPECT_EQ(fs.content(path), theirs + "tolv = true\n") << row.name;
        EXPECT_EQ(fs.content(path + ".bak"), theirs) << row.name;
        EXPECT_EQ(clock.slept(), row.waited) << row.name;
    }
}

// Where no lease tells, a file the run found quiet is not watched again while it is just as it was
// then: a second read, the edit after them, and a read of the file that edit put in place take no wait.
// A file changed since (rewritten, its times touched) is watched again, and so is every file in another
// run.
TEST(ApplicationFileEdit, AFileFoundQuietInARunIsWatchedOnce) {
    using std::chrono::milliseconds;
    const std::string path = "/h/app-settings.json";
    const std::string text = "{\"theme\": \"dark\"}";
    test::MemoryFileSystem fs;
    fs.set_leases(false);
    test::ManualClock clock;
    fs.add_file(path, text, 1);
    const auto read = [&](QuietFiles& quiet) {
        const std::size_t before = clock.sleeps().size();
        EXPECT_EQ(read_application_file(fs, clock, path, std::size_t{1} << 20, &quiet), fs.content(path));
        milliseconds waited{0};
        for (std::size_t at = before; at < clock.sleeps().size(); ++at) {
            waited += clock.sleeps()[at];
        }
        return waited;
    };
    QuietFiles run;
    EXPECT_EQ(read(run), milliseconds(1000));
    EXPECT_EQ(read(run), milliseconds(0));
    EXPECT_EQ(read(run), milliseconds(0));

    const std::size_t before_edit = clock.sleeps().size();
    ApplicationFileEdit how{std::size_t{1} << 20};
    how.quiet = &run;
    SeenTexts seen;
    edit_application_file(fs, clock, path, how, adding_a_line(seen));
    EXPECT_EQ(clock.sleeps().size(), before_edit) << "the edit waited";
    EXPECT_EQ(seen, SeenTexts{text});

    EXPECT_EQ(read(run), milliseconds(0)) << "the file the edit put in place";
    EXPECT_EQ(fs.content(path), text + "tolv = true\n");
    fs.set_modified(path, 7);
    EXPECT_EQ(read(run), milliseconds(1000)) << "its times touched";
    fs.add_file(path, text + " ", 8);
    EXPECT_EQ(read(run), milliseconds(1000)) << "rewritten";
    QuietFiles another_run;
    EXPECT_EQ(read(another_run), milliseconds(1000));
}

// The same on the disk, where the system's read lease tells: an application cuts its file and writes its
// text 100 ms later; the edit starts in between and waits for it.
TEST(ApplicationFileEdit, ARewriteInPlaceOnTheDiskIsWaitedFor) {
    const std::string dir = test::make_temp_dir();
    const std::string path = dir + "/config.toml";
    const std::string theirs = "model = \"theirs\"\n[mcp_servers.docs]\ncommand = \"docs\"\n";
    test::write_file(path, "model = \"m\"\n");
    std::promise<void> cut;
    std::thread application([&] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        cut.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (fd >= 0) {
            (void)!::write(fd, theirs.data(), theirs.size());
            ::close(fd);
        }
    });
    cut.get_future().wait();
    DiskFileSystem disk;
    SystemClock clock;
    SeenTexts seen;
    const std::optional<std::string> error = edit_error(disk, clock, path, seen);
    application.join();
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(seen, SeenTexts{theirs});
    EXPECT_EQ(test::read_file(path), theirs + "tolv = true\n");
    EXPECT_EQ(test::read_file(path + ".bak"), theirs);
    EXPECT_EQ(test::names_in(dir), (std::vector<std::string>{"config.toml", "config.toml.bak"}));
}

// A link that leads to no file is refused by what it is, and nothing is written.
TEST(ApplicationFileEdit, ALinkToNoFileIsRefusedByWhatItIs) {
    struct Row {
        std::string name;
        std::vector<std::pair<std::string, std::string>> links;  // path, target
        std::string error;
    };
    const std::string path = "/h/config.toml";
    const Row rows[] = {
        {"leads nowhere", {{path, "/dotfiles/gone.toml"}}, path + " is a dangling symbolic link; not replacing it"},
        {"leads to itself", {{path, "config.toml"}}, path + " is a loop of symbolic links; not replacing it"},
        {"two lead to each other", {{path, "/dotfiles/a.toml"}, {"/dotfiles/a.toml", "/h/config.toml"}},
         path + " is a loop of symbolic links; not replacing it"},
        {"its folder loops", {{path, "/dotfiles/loop/config.toml"}, {"/dotfiles/loop", "/dotfiles/loop"}},
         path + " is a loop of symbolic links; not replacing it"},
    };
    for (const Row& row : rows) {
        test::MemoryFileSystem fs;
        fs.add_dir("/dotfiles");
        for (const auto& [link, target] : row.links) {
            fs.add_symlink(link, target);
        }
        const auto paths = fs.paths();
        test::ManualClock clock;
        SeenTexts seen;
        EXPECT_EQ(edit_error(fs, clock, path, seen), row.error) << row.name;
        EXPECT_EQ(seen, SeenTexts{}) << row.name;
        EXPECT_EQ(fs.paths(), paths) << row.name;
    }
}

// Root (sudo keeping a user's HOME) follows no link of another user's to a file of root's, neither the
// file's own link, one further down its chain nor one of its folders: each is refused by name, and the
// file stays as it was. Root's own link is followed.
TEST(ApplicationFileEdit, RootFollowsNoLinkOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root follows links of other users to its own files";
    }
    struct Row {
        std::string name;
        std::vector<std::pair<std::string, std::string>> links;  // path in the home, target; a user's when the path ends in "*"
        std::string edited;  // the path edited, in the home
        std::optional<std::string> refused;  // the link named, in the home; none: the edit is made
    };
    const Row rows[] = {
        {"the file's own link", {{"config.toml*", "ROOT/profile"}}, "config.toml", "config.toml"},
        {"a link down the chain", {{"config.toml", "mid.toml"}, {"mid.toml*", "ROOT/profile"}}, "config.toml",
         "mid.toml"},
        {"a folder's link", {{".codex*", "ROOT"}}, ".codex/profile", ".codex"},
        {"root's own link", {{"config.toml", "ROOT/profile"}}, "config.toml", std::nullopt},
    };
    const std::string text = "export PATH=/usr/bin\n";
    for (const Row& row : rows) {
        const std::string home = test::make_temp_dir();
        const std::string root = test::make_temp_dir();
        test::write_file(root + "/profile", text);
        for (auto [link, target] : row.links) {
            const bool users = link.ends_with('*');
            if (users) {
                link.pop_back();
            }
            if (target.starts_with("ROOT")) {
                target.replace(0, 4, root);
            }
            ASSERT_EQ(::symlink(target.c_str(), (home + "/" + link).c_str()), 0) << row.name;
            if (users) {
                ASSERT_EQ(::lchown((home + "/" + link).c_str(), 65534, 65534), 0) << row.name;
            }
        }
        DiskFileSystem disk;
        SystemClock clock;
        SeenTexts seen;
        const std::string path = home + "/" + row.edited;
        const std::optional<std::string> error = edit_error(disk, clock, path, seen);
        if (row.refused) {
            EXPECT_EQ(error, home + "/" + *row.refused + " is a symbolic link of another user (nobody); not following it")
                << row.name;
            EXPECT_EQ(seen, SeenTexts{}) << row.name;
            EXPECT_EQ(test::read_file(root + "/profile"), text) << row.name;
            EXPECT_EQ(test::names_in(root), std::vector<std::string>{"profile"}) << row.name;
        } else {
            EXPECT_EQ(error, std::nullopt) << row.name;
            EXPECT_EQ(test::read_file(root + "/profile"), text + "tolv = true\n") << row.name;
        }
    }
}

}  // namespace
}  // namespace tolv
