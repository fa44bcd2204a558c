// Selections from local folders and local records.
#pragma once

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace tolv {

// The paths of the entries named "pending-*.json" (valid UTF-8 names only), in listing order. An
// entry that cannot be read ends the listing.
std::vector<std::filesystem::path> collect_pending_job_files(std::filesystem::directory_iterator listing);

// The hosts (records with a `root_dir` path) whose folder can be looked up, links followed.
template <class Hosts>
std::vector<const typename Hosts::value_type*> filter_existing_paths(const Hosts& hosts) {
    std::vector<const typename Hosts::value_type*> existing;
    for (const auto& host : hosts) {
        std::error_code error;
        const auto status = std::filesystem::status(host.root_dir, error);
        if (!error && std::filesystem::exists(status)) {
            existing.push_back(&host);
        }
    }
    return existing;
}

// The statuses (records with a `kind`) whose kind was requested; every one when none was.
template <class Statuses, class Kinds>
std::vector<const typename Statuses::value_type*> filter_hosts_by_kind(const Statuses& statuses, const Kinds& kinds) {
    std::vector<const typename Statuses::value_type*> kept;
    for (const auto& status : statuses) {
        if (std::empty(kinds) || std::find(std::begin(kinds), std::end(kinds), status.kind) != std::end(kinds)) {
            kept.push_back(&status);
        }
    }
    return kept;
}

// The same rule, in place.
template <class Status, class Kinds>
void retain_hosts_by_kind(std::vector<Status>& statuses, const Kinds& kinds) {
    if (std::empty(kinds)) {
        return;
    }
    std::erase_if(statuses, [&kinds](const Status& status) {
        return std::find(std::begin(kinds), std::end(kinds), status.kind) == std::end(kinds);
    });
}

}  // namespace tolv
