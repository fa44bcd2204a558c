// The user's configuration document, config.json in the configuration folder: one JSON object whose
// keys keep their order. The program reads apiUrl/api_url, apiKey/api_key, space and space_id and
// leaves every other key alone.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/leftover_files.h"
#include "core/output/json_output.h"

namespace tolv {

class Env;

// How long a writer of config.json waits for another run's writer to finish. The longest a writer
// holds the file is across `connect`'s redemption of a one-time link, a request bounded by its time-out
// (20 s, connect_link.cpp); the rest is the writing around it.
inline constexpr std::chrono::seconds kCliConfigWriterWait{25};

// Two runs that each read config.json, change it and rename a whole new copy over it would lose the
// change of the one that renamed first. Every writer holds this from its read of the file to its
// rename: an exclusive `flock` of the configuration folder, which adds nothing to the folder and which
// the system gives back however the process ends. Readers take none and never wait.
class CliConfigWriteLock {
public:
    // Takes the lock of the folder `config_file` is in, first making the folder (0700, as the write
    // would) where `create` says so and it is missing. Another run's hold is waited for, on the
    // monotonic clock, at most `wait`; past it throws `Error` "{config_file} is being changed by another
    // tolv run, which still held it after 25 seconds; nothing was changed. Try again once that run has
    // ended". Where no lock can be had for another reason (no such folder, one that cannot be opened or
    // made, a file system that keeps no locks) none is held: the write goes on as it would without,
    // and fails where it must.
    explicit CliConfigWriteLock(const std::filesystem::path& config_file, bool create,
                                std::chrono::milliseconds wait = kCliConfigWriterWait);
    CliConfigWriteLock(const CliConfigWriteLock&) = delete;
    CliConfigWriteLock& operator=(const CliConfigWriteLock&) = delete;
    ~CliConfigWriteLock();

    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The parsed document, or JSON null when there is no configuration folder, the file cannot be read
// (it is not a regular file, or larger than 1 MiB), is not UTF-8 or is not valid JSON (a leading
// byte-order mark included, or nesting deeper than the bound of the JSON reader). Any valid JSON
// value is returned as it is. Never fails.
Json read_cli_config(const Env& env);

// Sets each key to the JSON string value, in the given order: an existing key keeps its place, a new
// key goes to the end. Creates the folder (0700), or tightens an existing one of this user to 0700,
// and replaces config.json whole (0600, through a temporary sibling). A config.json that is a link
// is replaced where the link leads, so it stays a link; a dangling link fails naming it. An existing
// file that cannot be read or does not hold a JSON object is left as it is and the call fails naming
// it: "{path} does not hold a JSON object; not overwriting it", or for a text that starts with a
// byte-order mark "{path} starts with a byte-order mark; not overwriting it. Save it as UTF-8 without a
// byte-order mark (remove its first three bytes), then try again". Temporary siblings a
// killed write left beside it go first, unless `running` says their process still runs or they are
// younger than the age limit (leftover_files.h). A write that fails (the folder, the temporary file,
// its sync or its rename) fails naming the file: "writing {path}: {cause}"; so does a file that no
// rename may replace (file_system.h). The file is read and replaced under `CliConfigWriteLock`, so a
// change another run made meanwhile is kept, and its refusal is this call's. Returns the path of
// config.json.
std::filesystem::path update_cli_config(const Env& env, const std::vector<std::pair<std::string, std::string>>& pairs,
                                        const ProcessProbe& running);

// Removes the named keys; the last key moves into the place of each removed one. A missing file is
// left missing (the folder is not created) and the call succeeds. An existing file that cannot be
// read or does not hold a JSON object (not UTF-8, not JSON, JSON of another kind) is left as it is
// and the call fails naming it, as `update_cli_config` does: a key that may still be in it is never
// reported as removed. Otherwise the file is rewritten like `update_cli_config` does, even when no
// key was present, under `CliConfigWriteLock` as `update_cli_config` is (a missing folder is not
// made for it). Returns the path.
std::filesystem::path remove_cli_config_keys(const Env& env, const std::vector<std::string>& keys,
                                             const ProcessProbe& running);

// An `update_cli_config` made ready before the last of its values is known, for a caller that must
// not obtain a value it cannot obtain twice (the key a one-time link gives) unless the file can take
// it. Making one does all the update does before the rename: the file is loaded and checked, the
// `known` pairs set (a value that cannot be written fails now), the folder created, links resolved (a
// dangling one refused), the temporary file created where the rename will happen and a file that no
// rename may replace refused (file_system.h), each failing as `update_cli_config` does. The document
// is then written into the temporary file once already, each of the `later_keys` holding a stand-in
// of 4 KiB, so that a disk that cannot take it fails now too. After it only writing the temporary
// file over and the rename are left. `CliConfigWriteLock` is held from before the file is loaded until
// the update is dropped, so no other run's change falls between the load and the rename however long
// the value takes to obtain; its refusal is the constructor's. One dropped without `commit` removes
// its temporary file and the folders it created, so a run that obtained nothing leaves everything as
// it was.
class PreparedCliConfigUpdate {
public:
    PreparedCliConfigUpdate(const Env& env, const std::vector<std::pair<std::string, std::string>>& known,
                            const std::vector<std::string>& later_keys, const ProcessProbe& running);
    PreparedCliConfigUpdate(const PreparedCliConfigUpdate&) = delete;
    PreparedCliConfigUpdate& operator=(const PreparedCliConfigUpdate&) = delete;
    ~PreparedCliConfigUpdate();

    // Sets `rest` (the later keys) after the known pairs and puts the file in place, failing as
    // `update_cli_config` does ("writing {path}: {cause}"); once only. Returns the path of config.json.
    std::filesystem::path commit(const std::vector<std::pair<std::string, std::string>>& rest);

    // After a `commit` that failed: its temporary file, which holds the whole document (the later keys
    // included) and could not be taken away either, and the file it was to replace (where a link
    // config.json leads); none when nothing was left.
    struct LeftBehind {
        std::filesystem::path temp;
        std::filesystem::path target;
    };
    std::optional<LeftBehind> left_behind() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace tolv
