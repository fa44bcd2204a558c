// Where the client-owned skill projection keeps its state, and whether it is in charge at all: a
// remote server leaves the agent hosts' skills folders to this client, a local one keeps them itself.
//
// One destination is one pair of server and credential, named by a digest of both; the same digest
// keys background capture's state, so the two never disagree about which server a file belongs to.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/application_file.h"
#include "core/hash/sha256.h"  // compute_destination_identity names the destination
#include "core/leftover_files.h"

namespace tolv {

class Clock;
class Env;
class FileSystem;

// How long a projection step waits for another run's: every step holds the lock only while it works on
// local files (never while it asks the server), waiting at most 10 seconds for each application's
// settings file it edits to be quiet.
inline constexpr std::chrono::seconds kProjectionLockWait{60};

// A managed copy the user had edited, moved out of a host's skills folder instead of deleted.
struct KeptCopy {
    std::string skill_name;  // SKILL.md's name, else the entry
    std::string entry;       // its name in the host's folder
    std::string path;        // where it is kept now
};

// An edited copy that could not be kept: it stays where it is, which nothing removes, in a folder
// that stays connected, and each run that meets it tries again and tells the user again.
struct UnkeptCopy {
    std::string skill_name;  // SKILL.md's name, else the entry
    std::string entry;       // its name in the host's folder
    std::string path;        // where it is: in the host's folder, under its own name or an aside name
    std::string message;     // why it was not kept: "keeping your edited copy of {entry} in {folder}: ..."
};

// An edited copy under the aside name of a run that may still be under way (its process is gone here,
// but another machine's is not seen): it is tried once the entry reaches the age limit, and until then
// each run tells when. No error.
struct WaitingCopy {
    std::string skill_name;
    std::string entry;
    std::string path;
    // "Your edited copy of {entry}, set aside at {path} by a run that may still be under way, is kept
    // by a run after {HH:MM}." (local time; "{YYYY-MM-DD HH:MM}" when that is not today)
    std::string message;
};

// What the projection touches outside memory: its files, the environment it is found through, the
// clock that names its temporary files, and the process table that tells a leftover temporary entry
// of a run that ended early from one of a run still going. It also gathers the edited copies the run
// kept, whichever step kept them, those it could not keep and those it waits for, so that the command
// can tell the user where they are, also when a later step fails.
struct ProjectionIo {
    FileSystem& fs;
    const Env& env;
    Clock& clock;
    ProcessProbe process_running = process_is_running;
    std::vector<KeptCopy> kept_copies = {};
    std::vector<UnkeptCopy> unkept_copies = {};  // one per path
    std::vector<WaitingCopy> waiting_copies = {};  // one per path
    // What the projection says without failing (its lock could not be taken on a file system that
    // keeps none): one line, without "Warning: ".
    std::function<void(const std::string& message)> warn = {};
    // How long another run's hold on the projection's lock is waited for (`kProjectionLockWait`).
    std::chrono::milliseconds lock_wait = kProjectionLockWait;
    bool said_no_locks = false;  // said once a run
    // The applications' files the run found quiet: a step that reads the desktop settings again, or
    // edits them after reading them, watches them once.
    QuietFiles quiet_files = {};
};

struct ProjectionPaths {
    std::string skills_home;
    std::string destination_dir;
    std::string projection_root;
    std::string desktop_settings_file;
    std::string home_dir;
    std::string config_dir;
};


// True unless the URL names this machine (the shared loopback test, user info included) and its path
// holds no "/remote-api"; text that is no URL counts as remote.
bool is_remote_base_url(std::string_view base_url);

// The home folder (`home_folder`), else HOMEDRIVE joined with HOMEPATH; none when that is no absolute
// path either.
std::optional<std::string> resolve_home_dir(const Env& env);
std::string resolve_config_dir(const Env& env, const std::string& home);
std::string resolve_desktop_settings_file(const Env& env, const std::string& home);

// The variables that put the skills home and the desktop application's settings elsewhere: also the
// ways out that a refusal of a run as root names where those in the home are another user's.
inline constexpr std::string_view kSkillsHomeVariable = "TOLV_CLIENT_SKILLS_HOME";
inline constexpr std::string_view kAppConfigDirVariable = "TOLV_APP_CONFIG_DIR";

// The skills home: TOLV_CLIENT_SKILLS_HOME, else ".vantorel-orvane" in the home folder. Throws `Error`
// "could not resolve the local home directory".
std::string resolve_skills_home(const Env& env);

// Throws `Error`: "could not resolve the local home directory", "invalid Skill projection
// destination identity".
ProjectionPaths resolve_projection_paths(const Env& env, std::string_view destination_id);

// `dir` / `name`.
std::string path_join(std::string_view dir, std::string_view name);
std::string path_parent(std::string_view path);
std::string_view path_file_name(std::string_view path);

// "{pid}-{nanos}", the tail of every hidden temporary name of the projection (nanoseconds since
// 1970, 0 before it).
std::string hidden_name_stamp(const Clock& clock);
// The process id of such a tail ("{digits}-{digits}"), none for any other text; a number too large
// for any process reads as the largest value.
std::optional<std::int64_t> hidden_name_stamp_pid(std::string_view stamp);
// Whether the run that named a temporary entry with process id `pid` may still be under way, for a
// caller holding the control lock: its process runs and is not this one, whose one thread is past
// whatever step made the entry.
ProcessProbe runs_under_way(const ProjectionIo& io);
// A writer's hidden temporary file: `prefix`, the "{pid}-{nanos}" stamp, ".tmp".
std::string hidden_temp_name(const Clock& clock, std::string_view prefix);
// The process id of `name` when it is exactly such a name of the writer of `prefix`; none otherwise.
std::optional<std::int64_t> hidden_temp_name_pid(std::string_view prefix, std::string_view name);
// Removes from `dir` the hidden temporary files of the writer of `prefix` that runs which ended early
// left (`remove_ended_runs_temp_files`, aged by `io.clock`): the next write there calls it first.
void remove_dead_hidden_temps(ProjectionIo& io, const std::string& dir, std::string_view prefix);

}  // namespace tolv
