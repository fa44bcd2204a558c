// A remote projection held in memory: a fake server, the file system and clock twins, and the steps of
// the skill-host verbs run in process against them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/api/api_client.h"
#include "core/env.h"
#include "fake_server/fake_server.h"
#include "skill_projection/fetch.h"
#include "skill_projection/operations.h"
#include "skill_projection/refresh.h"
#include "support/manual_clock.h"
#include "support/memory_file_system.h"

namespace tolv::test {

// HOME is /h, the skills home /h/skills-home; each one has a server, so a projection root, of its own.
struct RemoteProjection {
    RemoteProjection()
        : env{{"HOME", "/h"}, {"TOLV_CLIENT_SKILLS_HOME", "/h/skills-home"}},
          client(build_api_client(server.base_url() + "/remote-api", "", env, server.transport())),
          paths(resolve_projection_paths(env, compute_destination_identity(client.base_url(), ""))) {}

    Json connect(const std::string& host, const std::optional<std::string>& folder = std::nullopt) {
        const ConnectRefreshStart start = begin_connect_refresh(io, paths, host, folder);
        SnapshotOutcome outcome;
        if (!start.host_not_found) {
            outcome = fetch_active_skill_projection(io, client, paths, start.ticket);
        }
        return finish_connect_refresh(io, paths, start, outcome, host);
    }
    // The sync result; a failure of the test when the claim gave no ticket.
    Json sync() {
        const SyncRefreshStart start = begin_sync_refresh(io, paths, false);
        if (!start.ticket) {
            ADD_FAILURE() << "no ticket";
            return Json();
        }
        const SnapshotOutcome outcome = fetch_active_skill_projection(io, client, paths, *start.ticket);
        return sync_client_projection(io, paths, *start.ticket, outcome);
    }
    Json disconnect(const std::string& host) { return disconnect_projection_host(io, client.base_url(), "", host); }
    // Every entry under `folder`: path, then the file's content.
    std::map<std::string, std::string> files_under(const std::string& folder) const {
        std::map<std::string, std::string> files;
        for (const auto& path : fs.paths()) {
            if (path.starts_with(folder + "/")) {
                files[path] = fs.content(path).value_or("<dir>");
            }
        }
        return files;
    }
    // Every file holding the user's own words, "mine.md" holding "mine": in a copy, or kept.
    std::vector<std::string> edits() const {
        std::vector<std::string> found;
        for (const auto& path : fs.paths()) {
            if (path.ends_with("/mine.md") && fs.content(path) == "mine") {
                found.push_back(path);
            }
        }
        return found;
    }
    // `files_under`, this machine's projection root written "{root}": each server has its own.
    std::map<std::string, std::string> copies_under(const std::string& folder) const {
        std::map<std::string, std::string> files = files_under(folder);
        for (auto& [path, content] : files) {
            for (std::size_t at = content.find(paths.projection_root); at != std::string::npos;
                 at = content.find(paths.projection_root, at)) {
                content.replace(at, paths.projection_root.size(), "{root}");
            }
        }
        return files;
    }

    FakeServer server;
    MapEnv env;
    MemoryFileSystem fs;
    ManualClock clock;
    ProjectionIo io{fs, env, clock};
    ApiClient client;
    ProjectionPaths paths;
};

}  // namespace tolv::test
