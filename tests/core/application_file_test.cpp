// Editing another application's file while that application rewrites it: a rewrite that lands between
// the read and the rename is kept and the edit made again on it, a file that never stands still is left
// as the application wrote it, a text read half written is never written back, and a file this user
// could not change where it lies is refused.
#include "core/application_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/file_system.h"
#include "support/hooked_disk.h"
#include "support/memory_file_system.h"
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
std::optional<std::string> edit_error(FileSystem& fs, const std::string& path, SeenTexts& seen) {
    try {
        edit_application_file(fs, path, with_backup(path), adding_a_line(seen));
    } catch (const Error& error) {
        return error.chain();
    }
    return std::nullopt;
}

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
        const ApplicationFileEdited edited = edit_application_file(disk, path, with_backup(path), adding_a_line(seen));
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
// tries, then the file is left as the application last wrote it, named in the error.
TEST(ApplicationFileEdit, AFileChangedAtEveryTryIsLeftAsTheApplicationWroteIt) {
    const std::string dir = test::make_temp_dir();
    const std::string path = dir + "/config.toml";
    test::write_file(path, "model = \"m\"\n");
    test::HookedDisk disk;
    int rewrites = 0;
    const auto version = [](int n) { return "model = \"" + std::string(static_cast<std::size_t>(n), 'x') + "\"\n"; };
    disk.before_replace = [&](const std::string& at) { rewrite_in_place(at, version(++rewrites)); };
    SeenTexts seen;
    EXPECT_EQ(edit_error(disk, path, seen),
              path + " changed while it was being edited, 5 times in a row; left as it is");
    EXPECT_EQ(rewrites, 5);
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(test::read_file(path), version(5));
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
        try {
            edit_application_file(fs, path, with_backup(path), edit);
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
    EXPECT_EQ(edit_error(fs, "/h/config.toml", seen), "/h/config.toml is read-only for this user; not replacing it");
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
    EXPECT_EQ(edit_error(disk, path, seen), path + " belongs to another user; not replacing it");
    EXPECT_EQ(test::read_file(path), "model = \"m\"\n");
    EXPECT_EQ(test::names_in(dir), std::vector<std::string>{"config.toml"});
}

}  // namespace
}  // namespace tolv
