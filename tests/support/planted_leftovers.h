// Temporary files of killed writes, planted in a folder before a run, and what the run left of them:
// those of a process that no longer runs go, a running process's stay, and so does every name that
// only looks like a writer's own.
#pragma once

#include <cstdint>
#include <filesystem>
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

struct PlantedLeftovers {
    std::string folder;
    std::vector<std::string> dead;  // left by a process that no longer runs
    std::vector<std::string> kept;  // a running process's, and look-alikes

    // Each name becomes a small regular file (a name with "/" inside a folder of its first part).
    void plant() const {
        for (const auto* names : {&dead, &kept}) {
            for (const auto& name : *names) {
                const std::filesystem::path path = std::filesystem::path(folder) / name;
                std::filesystem::create_directories(path.parent_path());
                write_file(path.string(), "half-written");
            }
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
