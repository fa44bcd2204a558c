#include "core/leftover_files.h"

#include <signal.h>

#include <cerrno>
#include <climits>
#include <limits>
#include <vector>

#include "core/error.h"
#include "core/file_system.h"

namespace tolv {

bool process_is_running(std::int64_t pid) {
    // 0 and negative numbers would ask about process groups; no process has them as its id.
    if (pid <= 0 || pid > INT_MAX) {
        return false;
    }
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::optional<std::int64_t> decimal_pid(std::string_view digits) {
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::int64_t pid = 0;
    for (const char c : digits) {
        if (pid > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) {
            return std::numeric_limits<std::int64_t>::max();
        }
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

namespace {

// Hands `act` each entry of `folder` that `pid_of` reads as left by a run that is over, with its path.
template <class Act>
void for_each_ended_runs_entry(const FileSystem& fs, const std::string& folder, const LeftoverPid& pid_of,
                               const ProcessProbe& running, Act&& act) {
    std::vector<DirEntry> entries;
    try {
        entries = fs.list(folder);
    } catch (const Error&) {
        return;
    }
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (const auto& entry : entries) {
        const auto pid = pid_of(entry.name);
        if (!pid || running(*pid)) {
            continue;
        }
        try {
            act(entry, prefix + entry.name);
        } catch (const Error&) {
            // Left for a later run.
        }
    }
}

}  // namespace

void remove_ended_runs_entries(FileSystem& fs, const std::string& folder, const LeftoverPid& pid_of,
                               const ProcessProbe& running, const std::function<void(const std::string& path)>& remove) {
    for_each_ended_runs_entry(fs, folder, pid_of, running, [&](const DirEntry&, const std::string& path) { remove(path); });
}

void remove_ended_runs_temp_files(FileSystem& fs, const std::string& folder, const LeftoverPid& pid_of,
                                  const ProcessProbe& running) {
    for_each_ended_runs_entry(fs, folder, pid_of, running, [&](const DirEntry& entry, const std::string& path) {
        if (entry.type == FileType::Regular) {
            fs.remove(path);
        }
    });
}

}  // namespace tolv
