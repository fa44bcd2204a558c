// A real folder for the targets whose readers need files on disk (SQLite databases, config.json): one
// per process, in memory where the machine has /dev/shm (a file written whole is synced to the disk,
// which on a busy machine took longer than an input may), removed when the process ends, so that
// fuzzing runs and runs over single inputs alike leave nothing behind.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tolv::fuzz {

// Never destroyed: the exit handler that removes the folder still reads its name.
inline const std::string& process_folder() {
    static const std::string& folder = *[] {
        auto* pattern = new std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm/tolv-fuzz-XXXXXX"
                                                                        : "/tmp/tolv-fuzz-XXXXXX");
        if (mkdtemp(pattern->data()) == nullptr)
            std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(process_folder(), ignored);
        });
        return pattern;
    }();
    return folder;
}

}  // namespace tolv::fuzz
