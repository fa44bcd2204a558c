/*
 * Keeps the projection's control record as a JSON file in the skills home, together with the lock
 * that guards it. Reading goes from the file's text through parse_projection_control to a
 * ProjectionControl; writing goes through serialize_projection_control into a hidden temporary
 * file that is then moved over the target. record_authority_decision joins the two as read, raise,
 * write and takes no lock itself, so its caller has to hold a ProjectionLock around the whole
 * sequence, as with_projection_lock does.
 */
#include "skill_projection/control.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "core/file_owners.h"
#include "core/json/bounded_json.h"
#include "core/own_locks.h"
#include "core/signal_give_back.h"

namespace tolv {
namespace {

// A control file is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kControlFileCap = 1 << 20;

// The JSON library keeps signed and unsigned integers apart, so both forms are tried; negatives,
// fractions and anything above `max` are refused. For `version`, 4294967296 fails here instead of
// wrapping to 0 in the caller's cast to 32 bits.
std::uint64_t read_unsigned(const Json& value, std::string_view name, std::uint64_t max) {
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= max) {
        return value.get<std::uint64_t>();
    }
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0 &&
        static_cast<std::uint64_t>(value.get<std::int64_t>()) <= max) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    throw Error("invalid value for `" + std::string(name) + "`: expected an unsigned integer up to " +
                std::to_string(max));
}

// Null counts as missing. The result refers into `object`, which has to outlive it.
const Json& required(const Json& object, std::string_view name) {
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) {
        throw Error("missing field `" + std::string(name) + "`");
    }
    return *it;
}

std::string read_string(const Json& value, std::string_view name) {
    if (!value.is_string()) {
        throw Error("invalid type for `" + std::string(name) + "`: expected a string");
    }
    return value.get<std::string>();
}

// Both members must be there, but `hosts` may be an empty array, which is also what the writer
// produces for a detach without hosts.
PendingDetach read_pending_detach(const Json& value) {
    if (!value.is_object()) {
        throw Error("invalid type for `pending_detach`: expected an object");
    }
    PendingDetach detach;
    detach.destination_id = read_string(required(value, "destination_id"), "destination_id");
    const Json& hosts = required(value, "hosts");
    if (!hosts.is_array()) {
        throw Error("invalid type for `hosts`: expected an array of strings");
    }
    for (const Json& host : hosts) {
        detach.hosts.push_back(read_string(host, "hosts"));
    }
    return detach;
}

// `value`, the member `name`, checked to be an array of objects.
const Json& array_of_objects(const Json& value, std::string_view name) {
    // The whole array is checked before an item is read, so the callers can look up members
    // without testing each item again. An empty array passes and yields an empty list.
    if (!value.is_array() || !std::all_of(value.begin(), value.end(), [](const Json& item) { return item.is_object(); })) {
        throw Error("invalid type for `" + std::string(name) + "`: expected an array of objects");
    }
    return value;
}

std::vector<PendingMove> read_pending_moves(const Json& value) {
    std::vector<PendingMove> moves;
    for (const Json& item : array_of_objects(value, "pending_moves")) {
        moves.push_back(PendingMove{read_string(required(item, "host"), "host"),
                                    read_string(required(item, "from"), "from"),
                                    read_string(required(item, "to"), "to")});
    }
    return moves;
}

std::vector<PendingConnect> read_pending_connects(const Json& value) {
    std::vector<PendingConnect> connects;
    for (const Json& item : array_of_objects(value, "pending_connects")) {
        PendingConnect connect{read_string(required(item, "host"), "host"),
                               read_string(required(item, "folder"), "folder"), std::nullopt,
                               read_string(required(item, "run"), "run")};
        // Absent and null both leave `former` empty, meaning the host had no folder before; any
        // other value that is not a string is an error.
        if (const auto it = item.find("former"); it != item.end() && !it->is_null()) {
            connect.former = read_string(*it, "former");
        }
        connects.push_back(std::move(connect));
    }
    return connects;
}

// Dumping through the JSON library adds the quotes and escapes, so a backslash or quote in a
// folder name cannot break the hand-built text around it.
std::string json_string(std::string_view text) {
    return Json(std::string(text)).dump();
}

// The member `name` of the control's text, an array of `items`, each an object of the members
// `members` writes (one a line); nothing where there are none.
template <class Item, class Members>
void append_objects(std::string& text, std::string_view name, const std::vector<Item>& items, Members&& members) {
    if (items.empty()) {
        return;
    }
    // Opens with the comma that closes the previous member, so it may only follow a member already
    // written; `suspended` is always there.
    text += ",\n  \"" + std::string(name) + "\": [";
    // The first item gets a bare newline and later ones a comma before it, so no comma trails the
    // last item.
    const char* separator = "\n";
    for (const Item& item : items) {
        text += separator;
        text += "    {\n" + members(item) + "\n    }";
        separator = ",\n";
    }
    text += "\n  ]";
}

}  // namespace

bool is_projection_cancelled(const std::exception& error) {
    // Looks at the dynamic type, so `error` must be the caught exception itself by reference: a
    // copy made as a plain `Error` would no longer count as cancelled.
    return dynamic_cast<const ProjectionCancelledError*>(&error) != nullptr;
}

// Members it does not know are ignored, and optional ones that are absent or null keep their
// defaults. The version is only read as a number here; read_projection_control decides whether it
// is supported.
ProjectionControl parse_projection_control(std::string_view text) {
    Json members = Json::array();
    const Json root = parse_outside_json(text, members);
    if (!root.is_object()) {
        throw Error("expected an object");
    }
    std::set<std::string> seen;
    for (const Json& member : members) {
        // The parsed object holds each name once, so a repeated field can only be seen in the
        // separate `members` list. Without this check one of two conflicting values would win
        // silently.
        if (!seen.insert(member[0].get<std::string>()).second) {
            throw Error("duplicate field `" + member[0].get<std::string>() + "`");
        }
    }
    ProjectionControl control;
    control.version = static_cast<std::uint32_t>(
        read_unsigned(required(root, "version"), "version", std::numeric_limits<std::uint32_t>::max()));
    control.generation =
        read_unsigned(required(root, "generation"), "generation", std::numeric_limits<std::uint64_t>::max());
    const Json& suspended = required(root, "suspended");
    if (!suspended.is_boolean()) {
        throw Error("invalid type for `suspended`: expected a boolean");
    }
    control.suspended = suspended.get<bool>();
    if (const auto it = root.find("destination_id"); it != root.end() && !it->is_null()) {
        control.destination_id = read_string(*it, "destination_id");
    }
    if (const auto it = root.find("pending_detach"); it != root.end() && !it->is_null()) {
        control.pending_detach = read_pending_detach(*it);
    }
    if (const auto it = root.find("pending_moves"); it != root.end() && !it->is_null()) {
        control.pending_moves = read_pending_moves(*it);
    }
    if (const auto it = root.find("pending_connects"); it != root.end() && !it->is_null()) {
        control.pending_connects = read_pending_connects(*it);
    }
    return control;
}

// Optional members without a value are left out rather than written as null, and
// parse_projection_control reads both as absent. A member added here needs its counterpart there,
// or the next read and write of the file loses it.
std::string serialize_projection_control(const ProjectionControl& control) {
    std::string text = "{\n";
    text += "  \"version\": " + std::to_string(control.version) + ",\n";
    text += "  \"generation\": " + std::to_string(control.generation) + ",\n";
    // Ends without a comma because it may be the last member; each one after it brings its own
    // leading comma.
    text += std::string("  \"suspended\": ") + (control.suspended ? "true" : "false");
    if (control.destination_id) {
        text += ",\n  \"destination_id\": " + json_string(*control.destination_id);
    }
    if (control.pending_detach) {
        text += ",\n  \"pending_detach\": {\n    \"destination_id\": " +
                json_string(control.pending_detach->destination_id) + ",\n    \"hosts\": ";
        // The empty list is still written, since the parser requires `hosts` in every pending
        // detach.
        if (control.pending_detach->hosts.empty()) {
            text += "[]";
        } else {
            text += "[";
            const char* separator = "\n";
            for (const auto& host : control.pending_detach->hosts) {
                text += separator;
                text += "      " + json_string(host);
                separator = ",\n";
            }
            text += "\n    ]";
        }
        text += "\n  }";
    }
    append_objects(text, "pending_moves", control.pending_moves, [](const PendingMove& move) {
        return "      \"host\": " + json_string(move.host) + ",\n      \"from\": " + json_string(move.from) +
               ",\n      \"to\": " + json_string(move.to);
    });
    append_objects(text, "pending_connects", control.pending_connects, [](const PendingConnect& connect) {
        std::string members =
            "      \"host\": " + json_string(connect.host) + ",\n      \"folder\": " + json_string(connect.folder);
        if (connect.former) {
            members += ",\n      \"former\": " + json_string(*connect.former);
        }
        return members + ",\n      \"run\": " + json_string(connect.run);
    });
    text += "\n}\n";
    return text;
}

// write_projection_control spells this file name out again, because it gets the skills home and
// not the paths; the two must stay the same.
std::string control_file_path(const ProjectionPaths& paths) {
    return path_join(paths.skills_home, "skill-projection-control.json");
}

// A file of its own, because the control file is replaced by a rename: a lock on that one would
// stay with the old file while another run locked the new one.
std::string control_lock_path(const ProjectionPaths& paths) {
    return path_join(paths.skills_home, "skill-projection-control.lock");
}

ProjectionControl read_projection_control(const FileSystem& fs, const ProjectionPaths& paths) {
    std::string text;
    try {
        text = fs.read_all(control_file_path(paths), kControlFileCap);
    } catch (FileError& error) {
        // No file, or no folder to hold it, means nothing has been decided yet: version 1,
        // generation 0, not suspended, no owner. Other failures, such as a denied read, must not
        // pass for that state, or the next decision would start again from generation 0.
        if (error.code() == ENOENT || error.code() == ENOTDIR) {
            return ProjectionControl{};
        }
        error.context("reading Skill projection control");
        throw;
    }
    ProjectionControl control;
    try {
        control = parse_projection_control(text);
    } catch (Error& error) {
        error.context("parsing Skill projection control");
        throw;
    } catch (const nlohmann::json::exception& error) {
        // The JSON library's exceptions are not `Error`s, so they are turned into one here and
        // callers have a single type to catch.
        throw Error(error.what()).context("parsing Skill projection control");
    }
    // Throwing here also stops record_authority_decision before it writes, so a control of another
    // version is not overwritten with only the members known here.
    if (control.version != 1) {
        throw Error("unsupported Skill projection control version " + std::to_string(control.version));
    }
    return control;
}

void replace_file(FileSystem& fs, const std::string& temp, const std::string& target) {
    try {
        rename_temp_into_place(fs, temp, target);
        // Flushing the folder makes the rename itself last through a crash. A bare file name has
        // no parent, so the current folder is flushed. If only the flush fails, the error is still
        // reported although the target already has its new content.
        fs.sync_dir(path_parent(target).empty() ? "." : path_parent(target));
    } catch (Error& error) {
        try {
            fs.remove(temp);
        } catch (const Error&) {
            // The move's error is the one to report.
        }
        error.context("replacing " + target);
        throw;
    }
}

namespace {

// The returned holder ties the file to the ending-signal cleanup, so the caller has to keep it
// until the file has been moved.
HeldTempFile write_temp_file(FileSystem& fs, const std::string& temp, std::string_view content, unsigned mode,
                             bool exclusive) {
    // Made and recorded in one step, so that no interrupt falls between them.
    const SignalsDeferred deferred;
    fs.write_file(temp, content, mode, exclusive);
    return HeldTempFile(temp);
}

}  // namespace

void write_replacing_file(FileSystem& fs, const std::string& temp, std::string_view text, unsigned mode,
                          bool exclusive, const std::string& target) {
    // `held` is not read again but must live until replace_file returns; without the name it would
    // be destroyed at once, and a signal before the rename would leave the temporary file behind.
    const HeldTempFile held = with_context([&] { return "replacing " + target; },
                                           [&] { return write_temp_file(fs, temp, text, mode, exclusive); });
    replace_file(fs, temp, target);
}

// Takes no lock and writes `control` as given, replacing the whole file; a caller changing one
// member has to start from a control read under the same lock.
void write_projection_control(ProjectionIo& io, const std::string& skills_home, const ProjectionControl& control) {
    const std::string target = path_join(skills_home, "skill-projection-control.json");
    const std::string dir = path_parent(target);
    if (dir.empty()) {
        throw Error("Skill projection control has no parent");
    }
    with_context([] { return std::string("replacing Skill projection control"); },
                 [&] {
                     // The folder must exist before the sweep and the temporary file, which both
                     // work inside it. The temporary file sits beside its target because a rename
                     // cannot cross file systems.
                     with_context([&] { return "replacing " + target; }, [&] { io.fs.make_dirs(dir, 0700); });
                     static constexpr std::string_view kTempPrefix = ".skill-projection-control-";
                     // The sweep finds leftovers by this prefix, so the new name below has to be
                     // built from the same one.
                     remove_dead_hidden_temps(io, dir, kTempPrefix);
                     const std::string temp = path_join(dir, hidden_temp_name(io.clock, kTempPrefix));
                     // Made only where nothing is, so that one which cannot be written whole (a full
                     // disk) goes at once rather than waiting for the sweep of ended runs' leftovers.
                     write_replacing_file(io.fs, temp, serialize_projection_control(control), 0644, true, target);
                 });
}

// Read and write are separate steps: two runs doing this at once without the lock could both turn
// generation 4 into 5, and one decision would be lost. Pending moves and connects are carried over
// unchanged along with the detach.
ProjectionControl record_authority_decision(ProjectionIo& io, const ProjectionPaths& paths, bool suspended,
                                            const std::optional<std::string>& destination_id) {
    ProjectionControl control = read_projection_control(io.fs, paths);
    // Raised even when nothing else changes, so that a refresh ticket taken at generation 4 no
    // longer matches a control at 5.
    control.generation += 1;
    control.suspended = suspended;
    // No destination means the present owner stays; this function has no way to clear it.
    if (destination_id) {
        control.destination_id = destination_id;
    }
    write_projection_control(io, paths.skills_home, control);
    return control;
}

ProjectionLock::ProjectionLock(ProjectionIo& io, const ProjectionPaths& paths) {
    const std::string lock = control_lock_path(paths);
    const std::chrono::milliseconds wait = io.lock_wait;
    // The callback builds the timeout message and holds its own copies of the wait and the lock
    // path, so it does not depend on this constructor's locals.
    LockTaker taker = own_lock_taker(
        wait,
        [wait, lock](const std::optional<LockHolder>& holder) {
            return lock_holder_named(holder) + " still held it after " + lock_wait_shown(wait) + "; try again once " +
                   lock_holder_ending(holder) + " has ended" + unseen_holder_way_out(holder, lock);
        },
        kSkillsHomeVariable);
    m_lock = with_context([&] { return "locking " + lock; },
                          [&] {
                              // Every projection step holds this lock: the home of all its files is
                              // judged once here, and made this user's alone, as the configuration
                              // folder it usually is.
                              refuse_folder_others_steer(io.fs, paths.skills_home, kSkillsHomeVariable);
                              io.fs.make_dirs(paths.skills_home, 0700);
                              return io.fs.lock_exclusive(lock, taker);
                          });
    // Where the file system keeps no locks, the projection goes on as config.json's writers do.
    if (!m_lock && !io.said_no_locks) {
        // The flag lives in `io`, so later locks taken through the same `io` stay quiet; it is set
        // even when there is no `warn` to call.
        io.said_no_locks = true;
        if (io.warn) {
            io.warn("the skill projection in " + paths.skills_home + " could not be locked against other tolv runs (" +
                    std::strerror(taker.no_locks) + "); changing it all the same");
        }
    }
}

// Does nothing where no lock could be taken. When the work under the lock throws,
// with_projection_lock does not get this far and destroying `m_lock` takes the place of this call,
// so a failed release is reported only after work that succeeded.
void ProjectionLock::finish() {
    if (!m_lock) {
        return;
    }
    try {
        m_lock->release();
    } catch (Error& error) {
        error.context("unlocking Skill projection control");
        throw;
    }
}

}  // namespace tolv
