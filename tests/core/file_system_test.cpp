// Creating a file whole where nothing may be yet: the content lands in one step, and a path taken by
// a file or a folder is refused without touching it or leaving a temporary file behind. Replacing a
// file with a text written as it is made.
#include "core/file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/memory_file_system.h"
#include "support/run_tolv.h"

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

}  // namespace
}  // namespace tolv
