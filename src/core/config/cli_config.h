// The user's configuration document, config.json in the configuration folder: one JSON object whose
// keys keep their order. The program reads apiUrl/api_url, apiKey/api_key, space and space_id and
// leaves every other key alone.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/leftover_files.h"
#include "core/output/json_output.h"
#include "core/own_locks.h"

namespace tolv {

class Env;

// How long a writer of config.json waits for another run's writer to finish. The longest a writer
// holds the file is across `connect`'s redemption of a one-time link, a request bounded by its time-out
// (20 s, connect_link.cpp); the rest is the writing around it.
inline constexpr std::chrono::seconds kCliConfigWriterWait{25};

// The lock file of config.json's writers, in the configuration folder.
inline constexpr std::string_view kCliConfigLockName = "config.json.lock";

// What a writer of config.json tells the user without failing (a lock it could not take): one line
// of text, without "Warning: ".
using CliConfigWarning = std::function<void(const std::string& message)>;

// Two runs that each read config.json, change it and rename a whole new copy over it would lose the
// change of the one that renamed first. Every writer holds this from its read of the file to its
// rename, and readers take none and never wait. It is an exclusive `flock` of "config.json.lock" in
// the configuration folder, a file made 0600 in a folder made 0700, so that only this user (and root)
// can open it: a lock anyone could take would let another user hold every write of this one (one
// found open to others, or held by another user's process, is replaced: own_locks.h). The file is
// removed as the lock is let go; a run that takes a lock file no longer at its name (the holder
// removed it meanwhile) takes the one there now. Runs of earlier builds lock the folder itself
// instead: that is taken too, after the file, but one whose holder is not shown to be a process of
// this user is passed over at once (the lock file keeps this user's runs apart), and the system gives
// both back however the process ends.
class CliConfigWriteLock {
public:
    // Takes the lock of the folder `config_file` is in, first making the folder (0700, as the write
    // would) where `create` says so and it is missing, or tightening an existing one of this user to
    // 0700. Another run's hold is waited for, on the monotonic clock, at most `wait`; past it throws
    // `Error` "{config_file} is being changed by another tolv run, which still held it after 25
    // seconds; nothing was changed. Try again once that run has ended", or where the holder is not
    // shown to be this user's "{config_file} is being changed by {holder}, which still held it after 25
    // seconds; nothing was changed. Try again once it has ended" (`lock_holder_named`). Where no lock
    // file can be made (no such folder, one this user cannot write) only the folder is locked, or
    // nothing where that cannot be opened: the write goes on and fails where it must. Where the file
    // system keeps no locks (`lock` fails for another reason than a holder) none is held, and `warn`
    // says so once: "{config_file} could not be locked against other tolv runs ({reason}); changing it
    // all the same".
    explicit CliConfigWriteLock(const std::filesystem::path& config_file, bool create,
                                std::chrono::milliseconds wait = kCliConfigWriterWait,
                                const CliConfigWarning& warn = {}, FileLockCall lock = nullptr);
    CliConfigWriteLock(const CliConfigWriteLock&) = delete;
    CliConfigWriteLock& operator=(const CliConfigWriteLock&) = delete;
    ~CliConfigWriteLock();

    bool held() const { return m_fd >= 0 || m_folder_fd >= 0; }
    // Removes the lock file while still holding it, for a writer that then removes the folder it
    // made: the next run makes a new one. Once only; the destructor then only lets go.
    void remove_lock_file();

private:
    struct Taking;
    void let_go();

    std::filesystem::path m_lock_path;
    int m_fd = -1;         // the lock file
    int m_folder_fd = -1;  // the folder, as earlier builds lock it
};

// What config.json says where the key goes: a file that another user could change is never used.
inline constexpr std::string_view kCliConfigPurpose = "where your key goes";

// What a run's reading of config.json found besides the document.
struct CliConfigFile {
    std::optional<std::filesystem::path> path;  // none when there is no configuration folder
    // Why a file that is there could not be read ("Permission denied", "not a regular file"): the
    // run goes on without it, and says so.
    std::optional<std::string> unreadable;
};

// Reads config.json: the parsed document, or JSON null when there is no file, it cannot be read (it
// is not a regular file, larger than 1 MiB, or refused by the system), is not UTF-8 or is not valid
// JSON (a leading byte-order mark included, or nesting deeper than the bound of the JSON reader). Any
// valid JSON value is returned as it was read; `file` is told where it was and why it could not be
// read. A file, or a folder it lies in, that another user than this one and root could change is not
// read: throws `Error` naming it and the fix (`settings_others_can_change` of file_owners.h), as a run
// must not send the key where they say. Fails for nothing else.
Json load_cli_config(const Env& env, CliConfigFile& file);
// Its document alone.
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
// change another run made meanwhile is kept, and its refusal is this call's (`warn` hears what the lock
// says). Before anything, what other users could steer is refused, naming it: a link on the way that is
// another user's, for a run as root a folder of another user's it would write into, and a file or
// folder that another user could change (`load_cli_config`). Returns the path of config.json.
std::filesystem::path update_cli_config(const Env& env, const std::vector<std::pair<std::string, std::string>>& pairs,
                                        const ProcessProbe& running, const CliConfigWarning& warn = {});

// Removes the named keys; the last key moves into the place of each removed one. A missing file is
// left missing (the folder is not created) and the call succeeds. An existing file that cannot be
// read or does not hold a JSON object (not UTF-8, not JSON, JSON of another kind) is left as it is
// and the call fails naming it, as `update_cli_config` does: a key that may still be in it is never
// reported as removed. Otherwise the file is rewritten like `update_cli_config` does, even when no
// key was present, under `CliConfigWriteLock` as `update_cli_config` is (a missing folder is not
// made for it), and refusing what `update_cli_config` refuses. Returns the path.
std::filesystem::path remove_cli_config_keys(const Env& env, const std::vector<std::string>& keys,
                                             const ProcessProbe& running, const CliConfigWarning& warn = {});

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
                            const std::vector<std::string>& later_keys, const ProcessProbe& running,
                            const CliConfigWarning& warn = {});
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
