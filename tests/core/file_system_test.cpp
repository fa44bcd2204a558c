// Creating a file whole where nothing may be yet: the content lands in one step, and a path taken by
// a file or a folder is refused without touching it or leaving a temporary file behind.
#include "core/file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace tolv
