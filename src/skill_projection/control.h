// The control file and lock of the skill projection: which destination owns the projection, the
// generation every authority decision raises, the suspension after refused credentials, and the one
// operating-system lock that serialises every projection step of every process on a skills home.
//
// A refresh does not hold the lock while it talks to the server; its `RefreshTicket` (the owner and
// generation its claim wrote) stands in, and a decision written in between overtakes it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/file_system.h"
#include "skill_projection/paths.h"

namespace tolv {

struct PendingDetach {
    std::string destination_id;
    std::vector<std::string> hosts;
    bool operator==(const PendingDetach&) const = default;
};

// A connected host's move to another skills folder, recorded from the connect's claim until the host
// has left the folder it was in, so that a run cut short is settled by the next claim (refresh.h): the
// host is taken out of whichever of the two folders is not its folder then.
struct PendingMove {
    std::string host;
    std::string from;  // the skills folder it leaves
    std::string to;    // the skills folder it goes to
    bool operator==(const PendingMove&) const = default;
};

// A `skills connect` under way that recorded `folder` (as written there) as its host's folder in the
// settings file, from its claim until it has connected the host there or taken the folder back: a run
// that joins it on the same folder keeps it, and the last of them that does not connect takes it back
// to `former`, the host's folder before the first of them recorded it (none: it had none). `run` names
// the run alone ("{pid}-{nanoseconds since the epoch}-{n}"), so that each takes back only its own.
struct PendingConnect {
    std::string host;
    std::string folder;
    std::optional<std::string> former;
    std::string run;
    bool operator==(const PendingConnect&) const = default;
};

struct ProjectionControl {
    std::uint32_t version = 1;
    std::uint64_t generation = 0;
    bool suspended = false;
    std::optional<std::string> destination_id;
    std::optional<PendingDetach> pending_detach;
    std::vector<PendingMove> pending_moves;  // written only when there is one
    std::vector<PendingConnect> pending_connects;  // written only when there is one
    bool operator==(const ProjectionControl&) const = default;
};

struct RefreshTicket {
    std::string destination_id;
    std::optional<std::string> installed_catalog_fingerprint;
    std::uint64_t generation = 0;
    std::size_t installed_skill_count = 0;
};

// A refresh overtaken by a newer authority decision.
class ProjectionCancelledError : public Error {
public:
    ProjectionCancelledError() : Error("Skill projection refresh was cancelled by a newer authority decision") {}
};

bool is_projection_cancelled(const std::exception& error);

// The control's file text: strict reading (throws `Error` with the reason) and the written form.
ProjectionControl parse_projection_control(std::string_view text);
std::string serialize_projection_control(const ProjectionControl& control);

std::string control_file_path(const ProjectionPaths& paths);
std::string control_lock_path(const ProjectionPaths& paths);

// The default control when the file is missing. Throws `Error` ("reading Skill projection control",
// "parsing Skill projection control", "unsupported Skill projection control version {n}").
ProjectionControl read_projection_control(const FileSystem& fs, const ProjectionPaths& paths);
void write_projection_control(ProjectionIo& io, const std::string& skills_home, const ProjectionControl& control);

// Moves the written temporary file over `target` and flushes the folder; on failure the temporary
// file is removed and the error reads "replacing {target}" (over "moving {temp} into place" where the
// temporary file was gone).
void replace_file(FileSystem& fs, const std::string& temp, const std::string& target);
// Writes `text` to `temp`, a fresh temporary file beside `target` (`FileSystem::write_file` with `mode`
// and `exclusive`), then `replace_file`: a failed write of it reads "replacing {target}" too. Until it is
// in place, an ending signal takes the temporary file away (signal_give_back.h).
void write_replacing_file(FileSystem& fs, const std::string& temp, std::string_view text, unsigned mode,
                          bool exclusive, const std::string& target);

// Raises the generation, sets the suspension and (when given) the owner; keeps a pending detach.
ProjectionControl record_authority_decision(ProjectionIo& io, const ProjectionPaths& paths, bool suspended,
                                            const std::optional<std::string>& destination_id);

// The held control lock; `finish` releases it and reports a failed release.
class ProjectionLock {
public:
    // Creates the skills home (0700) and waits for the lock, at most `io.lock_wait` (own_locks.h: a
    // lock file open to others, another user's, or held by another user's process, is replaced). A
    // skills home reached through a link of another user, or for a run as root one in a folder of
    // another user, is refused first (`refuse_folder_others_steer` of file_owners.h). Throws `Error`
    // "locking {lock file}", past the wait "locking {lock file}: {holder} still held it after 60
    // seconds; try again once {that run|it} has ended" (`lock_holder_named`), which for a holder this
    // run cannot see goes on with what clears it (`unseen_holder_way_out`). Where the file system keeps
    // no locks, none is held and `io.warn` says so once a run: "the skill projection in {skills home}
    // could not be locked against other tolv runs ({reason}); changing it all the same".
    ProjectionLock(ProjectionIo& io, const ProjectionPaths& paths);
    // Throws `Error` "unlocking Skill projection control".
    void finish();

private:
    std::unique_ptr<FileLock> m_lock;
};

// Runs `work` under the control lock: the skills home is created, the lock waited for, and released
// after `work`; a failed release fails a successful `work`, and is dropped when `work` failed.
template <class Work>
auto with_projection_lock(ProjectionIo& io, const ProjectionPaths& paths, Work&& work) -> decltype(work()) {
    ProjectionLock lock(io, paths);
    if constexpr (std::is_void_v<decltype(work())>) {
        work();
        lock.finish();
    } else {
        auto result = work();
        lock.finish();
        return result;
    }
}

}  // namespace tolv
