// Other users of the machine: who owns what a run reaches, and what it refuses for that.
//
// A run follows a symbolic link only when it is its user's or root's, since whoever owns a link
// decides where it leads; a run as root (sudo keeping HOME) leaves no file of root's in a folder of
// another user, which that user could then neither read nor replace; and a settings file that says
// where the key goes or where files are written is used only when no other user can change it. Each
// check reads owners through `FileInfo`: a file system that keeps none (the twin) passes them all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolv {

class FileSystem;

// The user this thread reaches files as: its file-system user id, the effective one unless it was
// switched for this thread alone.
std::uint32_t file_user_id();

// A user as messages name them: the account's name, else the number.
std::string user_shown(std::uint32_t uid);

// How a run as root goes on where what another user owns stops it: "run it as that user", then, where
// sudo started it (SUDO_UID is set), "or with sudo -H", which gives it a home of root's own; elsewhere
// (a container whose home is a volume of a user it has no account for) "or set {moved_by} to a folder
// of your own", `moved_by` being the variable that puts what was refused elsewhere (none: no variable
// does).
std::string root_way_out(std::string_view moved_by);

// "{what} is owned by another user ({user})", and for a run as root how to go on instead:
// ": {root_way_out(moved_by)}".
std::string owned_by_another_user(std::string_view what, std::uint32_t owner, std::string_view moved_by = {});

// Refuses a path whose way there goes through a symbolic link that is neither this user's nor root's
// (every component, and the links each one leads through): `Error` "{link} is a symbolic link of
// another user ({user}); not following it". The walk ends, with nothing refused, where a component is
// missing or no folder.
void refuse_links_of_other_users(const FileSystem& fs, const std::string& path);

// For a run as root: refuses `dir`, a folder its run writes into or makes, when the folder that would
// take the new entries (`dir` itself where it is there, else the nearest folder above it that is)
// belongs to another user: `Error` `owned_by_another_user("{folder}", owner, moved_by)`. Nothing for
// any other run: the system refuses what that user may not write. So root leaves nothing there that
// the owner's later runs could neither read nor replace, and refuses before it makes anything.
void refuse_root_in_folder_of_another_user(const FileSystem& fs, const std::string& dir,
                                           std::string_view moved_by = {});

// Both of the above: `dir` is a folder of the program's own files, or one of another application
// that it writes into.
void refuse_folder_others_steer(const FileSystem& fs, const std::string& dir, std::string_view moved_by = {});

// Makes `dir` as `create_private_dir` does (0700, an existing one of this user tightened) once
// `refuse_links_of_other_users` and, for the folders it would make, `refuse_root_in_folder_of_another_user`
// let it: an existing folder is the caller's to judge. Throws `Error` or `FileError`.
void create_own_private_dir(const std::string& dir, std::string_view moved_by = {});

// Why another user could change the settings file at `path` (links followed), which says `purpose`
// ("where your key goes"): a link on the way that is another user's, the file or its folder owned by
// another user than this one and root (for a run as root, the way out names `moved_by` as
// `root_way_out` does), or writable by others, by a group with other members or, through its access
// control list, by another user (a folder with the sticky bit lets none of them replace a file of this
// user's). The message names the file and the fix, such as "{path} is writable by other users, who
// could change where your key goes: not using it. Check what it holds, then make it yours alone: chmod
// go-w {path}"; where the access control list lets another in, the fix is the `setfacl` that takes
// exactly those entries away ("setfacl -x u:nobody {path}"; for a folder, the entries of its default
// list that would let them write what is made in it too: "setfacl -x u:nobody,d:u:nobody {dir}"; the
// owning group's entry behind a mask, "setfacl -m g::r-- {path}"). None when only this user and root
// can change it, or when there is no such file.
std::optional<std::string> settings_others_can_change(const FileSystem& fs, const std::string& path,
                                                      std::string_view purpose, std::string_view moved_by = {});
// The same, thrown as `Error`.
void refuse_settings_others_can_change(const FileSystem& fs, const std::string& path, std::string_view purpose,
                                       std::string_view moved_by = {});

// Whom a POSIX access control list lets write besides the file's owner, as the system keeps the list
// in the extended attribute "system.posix_acl_access": a version word (2), then entries of a tag, its
// permissions and an id, each little-endian. The write of named users, named groups and the owning
// group goes through the mask entry where there is one; that of others never does.
struct AclWriters {
    std::vector<std::uint32_t> users;   // named users who may write
    std::vector<std::uint32_t> groups;  // named groups that may write
    bool owning_group = false;          // the file's own group may write
    bool others = false;                // every other user may write
    // Whether the list has a mask entry, which the mode's group bits show in place of the owning
    // group's own entry; that entry's permissions (4 read, 2 write, 1 execute), and those of others.
    bool masked = false;
    std::uint32_t owning_group_permissions = 0;
    std::uint32_t others_permissions = 0;
};
// The writers of the list `value`; none when it is no such list (another version, a size that is not
// a whole number of entries, an unknown tag).
std::optional<AclWriters> access_acl_writers(std::string_view value);

// Who holds a lock that another process took on a whole file (`flock`): the process as /proc/locks
// names it, and the user it runs as.
struct LockHolder {
    std::int64_t pid = 0;
    std::optional<std::uint32_t> uid;  // none when the process is gone or cannot be looked at
};
// The holder of a lock on the file open as `fd`; none when no process is named for it (a process of
// another pid namespace, a system without /proc).
std::optional<LockHolder> lock_holder(int fd);
// The process that the text of /proc/locks names as holding a lock on the file `inode` of the device
// `major`:`minor` (a waiter's line, "->", holds nothing); none when no line names one.
std::optional<std::int64_t> lock_holder_pid(std::string_view proc_locks, std::uint32_t major, std::uint32_t minor,
                                            std::uint64_t inode);

}  // namespace tolv
