// Temporary files of killed writes, planted in a folder before a run, and what the run left of them:
// those of a process that no longer runs go, a running process's stay, and so does every name that
// only looks like a writer's own. Every one is planted long past the age a leftover must reach, so
// that only its name and its process decide.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/run_tolv.h"

namespace tolv::test {

// Neither is a real process: a test's process table says which runs (`only_live_writer_runs`).
inline constexpr std::int64_t kDeadWriterPid = 4000001;
inline constexpr std::int64_t kLiveWriterPid = 4000002;
inline const std::string kDeadPid = std::to_string(kDeadWriterPid);
inline const std::string kLivePid = std::to_string(kLiveWriterPid);

inline bool only_live_writer_runs(std::int64_t pid) { return pid == kLiveWriterPid; }

// 2001-09-09: older than the age limit by the clock of any run a test makes.
inline constexpr std::int64_t kLongAgoSeconds = 1'000'000'000;

// Sets the modification time of `path` itself (a link not followed) to `seconds` since the epoch.
inline bool set_modified_seconds(const std::string& path, std::int64_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

struct PlantedLeftovers {
    std::string folder;
    std::vector<std::string> dead;  // left by a process that no longer runs
    std::vector<std::string> kept;  // a running process's, and look-alikes

    // Each name becomes a small regular file (a name with "/" inside a folder of its first part),
    // it and that folder last modified long ago.
    void plant() const {
        std::set<std::string> aged;
        for (const auto* names : {&dead, &kept}) {
            for (const auto& name : *names) {
                const std::filesystem::path path = std::filesystem::path(folder) / name;
                std::filesystem::create_directories(path.parent_path());
                write_file(path.string(), "half-written");
                aged.insert(path.string());
                if (const auto slash = name.find('/'); slash != std::string::npos) {
                    aged.insert((std::filesystem::path(folder) / name.substr(0, slash)).string());
                }
            }
        }
        // Once all is written: a file written in a folder makes the folder new again.
        for (const auto& path : aged) {
            set_modified_seconds(path, kLongAgoSeconds);
        }
    }
    // The planted names still there, dead ones first.
    std::vector<std::string> remaining() const {
        std::vector<std::string> left;
        for (const auto* names : {&dead, &kept}) {
            for (const auto& name : *names) {
                if (std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::path(folder) / name))) {
                    left.push_back(name);
                }
            }
        }
        return left;
    }
};

}  // namespace tolv::test
