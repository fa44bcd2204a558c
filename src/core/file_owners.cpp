#include "core/file_owners.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <utility>
#include <vector>

#include "core/context_messages.h"
#include "core/env.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/output/quoted_literal.h"

namespace tolv {
namespace {

bool is_this_user_or_root(std::uint32_t uid) {
    return uid == 0 || uid == file_user_id();
}

// `path` without the "/" that end it ("/" stays).
std::string without_final_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

struct ForeignLink {
    std::string path;
    std::uint32_t owner = 0;
};

// The first link on the way to `path`, its own links included, that is neither this user's nor root's.
std::optional<ForeignLink> link_of_another_user(const FileSystem& fs, const std::string& path) {
    PathResolution walk(path, path.starts_with('/') ? std::string() : fs.current_dir());
    while (const std::optional<std::string> at = walk.next()) {
        const FileInfo info = fs.info(*at);
        if (info.type == FileType::Directory) {
            continue;
        }
        if (info.type != FileType::Symlink || !info.owner) {
            return std::nullopt;
        }
        if (!is_this_user_or_root(*info.owner)) {
            return ForeignLink{*at, *info.owner};
        }
        std::string target;
        try {
            target = fs.read_link(*at);
        } catch (const FileError&) {
            return std::nullopt;
        }
        if (!walk.follow(target)) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string group_shown(std::uint32_t gid) {
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->gr_name != nullptr) {
        return found->gr_name;
    }
    return std::to_string(gid);
}

// Whether a user other than this one and root belongs to the group `gid`, listed in it or by the
// group of their account. A group the system cannot tell of counts as having others.
bool group_has_other_members(std::uint32_t gid) {
    std::vector<char> buffer(65536);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return true;
    }
    for (char** member = found->gr_mem; member != nullptr && *member != nullptr; ++member) {
        std::vector<char> user_buffer(16384);
        passwd account{};
        passwd* user = nullptr;
        if (::getpwnam_r(*member, &account, user_buffer.data(), user_buffer.size(), &user) != 0 || user == nullptr ||
            !is_this_user_or_root(user->pw_uid)) {
            return true;
        }
    }
    bool others = false;
    ::setpwent();
    std::vector<char> user_buffer(16384);
    passwd account{};
    passwd* user = nullptr;
    while (::getpwent_r(&account, user_buffer.data(), user_buffer.size(), &user) == 0 && user != nullptr) {
        if (user->pw_gid == gid && !is_this_user_or_root(user->pw_uid)) {
            others = true;
            break;
        }
    }
    ::endpwent();
    return others;
}

// The access control list `name` ("system.posix_acl_access", or a folder's "system.posix_acl_default")
// of the entry at `path` (links followed), as the system keeps it; none where it has none, or it cannot
// be read.
std::optional<std::string> acl_of(const std::string& path, const char* name) {
    // No extended attribute holds more than 64 KiB (XATTR_SIZE_MAX).
    std::string value(std::size_t{64} << 10, '\0');
    const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
    if (size < 0) {
        return std::nullopt;
    }
    value.resize(static_cast<std::size_t>(size));
    return value;
}

// Who besides this user and root may write an entry, and the command (without the entry's path) that
// stops them.
struct OtherWriters {
    std::string who;  // "other users", "the group {name}", "the user {name}"
    std::string fix;  // "chmod go-w", "chmod g-w", "setfacl -x u:{name}" ...
};

// Permissions as `setfacl` writes them ("r-x"), without the write.
std::string without_write(std::uint32_t permissions) {
    return std::string((permissions & 4) != 0 ? "r" : "-") + "-" + ((permissions & 1) != 0 ? "x" : "-");
}

// The named entries of `acl` that let another user write, as `setfacl -x` takes them ("u:{name}",
// "g:{name}"), each after `prefix` ("d:" for a default list).
void named_writers(const AclWriters& acl, std::string_view prefix, std::vector<std::string>& entries) {
    for (const std::uint32_t uid : acl.users) {
        if (!is_this_user_or_root(uid)) {
            entries.push_back(std::string(prefix) + "u:" + user_shown(uid));
        }
    }
    for (const std::uint32_t gid : acl.groups) {
        if (group_has_other_members(gid)) {
            entries.push_back(std::string(prefix) + "g:" + group_shown(gid));
        }
    }
}

std::string comma_joined(const std::vector<std::string>& entries) {
    std::string joined;
    for (const std::string& entry : entries) {
        joined += (joined.empty() ? "" : ",") + entry;
    }
    return joined;
}

// The writers the access control list `acl` of an entry of the group `group` lets in, and the command
// that takes exactly their entries away: the named users' and groups' (a folder's `default_acl` loses
// those that would let them write what is made in it, which no chmod reaches), the owning group's
// behind a mask (which a chmod only masks), others'. Where none but the mode's own entries let others
// in, the chmod that a mode alone would need.
std::optional<OtherWriters> acl_others(const AclWriters& acl, const std::optional<std::uint32_t>& group,
                                       const std::optional<AclWriters>& default_acl) {
    std::optional<OtherWriters> found;
    const auto first = [&found](std::string who) {
        if (!found) {
            found = OtherWriters{std::move(who), {}};
        }
    };
    if (acl.others) {
        first("other users");
    }
    for (const std::uint32_t uid : acl.users) {
        if (!is_this_user_or_root(uid)) {
            first("the user " + user_shown(uid));
        }
    }
    const bool owning_group = acl.owning_group && group && group_has_other_members(*group);
    if (owning_group) {
        first("the group " + group_shown(*group));
    }
    for (const std::uint32_t gid : acl.groups) {
        if (group_has_other_members(gid)) {
            first("the group " + group_shown(gid));
        }
    }
    if (!found) {
        return std::nullopt;
    }
    std::vector<std::string> removed;
    named_writers(acl, "", removed);
    if (default_acl) {
        named_writers(*default_acl, "d:", removed);
    }
    std::vector<std::string> changed;
    if (owning_group && acl.masked) {
        changed.push_back("g::" + without_write(acl.owning_group_permissions));
    }
    if (removed.empty() && changed.empty()) {
        found->fix = acl.others ? "chmod go-w" : "chmod g-w";
        return found;
    }
    if (acl.others) {
        changed.push_back("o::" + without_write(acl.others_permissions));
    }
    found->fix = "setfacl";
    if (!removed.empty()) {
        found->fix += " -x " + shell_word(comma_joined(removed));
    }
    if (!changed.empty()) {
        found->fix += " -m " + shell_word(comma_joined(changed));
    }
    return found;
}

// Why another user could write the entry `info` at `path`; none when none can. Where the entry has an
// access control list, the list says (its mask is what the mode shows of the group); else the mode
// bits. A folder with the sticky bit lets none of them replace what is not theirs.
std::optional<OtherWriters> writable_by_others(const FileInfo& info, const std::string& path) {
    if (info.type == FileType::Directory && (info.mode & S_ISVTX) != 0) {
        return std::nullopt;
    }
    if (const auto value = acl_of(path, "system.posix_acl_access")) {
        if (const auto acl = access_acl_writers(*value)) {
            std::optional<AclWriters> default_acl;
            if (info.type == FileType::Directory) {
                if (const auto defaults = acl_of(path, "system.posix_acl_default")) {
                    default_acl = access_acl_writers(*defaults);
                }
            }
            return acl_others(*acl, info.group, default_acl);
        }
    }
    if ((info.mode & S_IWOTH) != 0) {
        return OtherWriters{"other users", "chmod go-w"};
    }
    if ((info.mode & S_IWGRP) != 0 && info.group && group_has_other_members(*info.group)) {
        return OtherWriters{"the group " + group_shown(*info.group), "chmod g-w"};
    }
    return std::nullopt;
}

// The sentence that ends a refusal of another user's settings: for a run as root its way out.
std::string run_as_owner_or_elsewhere(std::string_view otherwise, std::string_view moved_by) {
    if (file_user_id() != 0) {
        return std::string(otherwise);
    }
    std::string way = root_way_out(moved_by);
    way.front() = 'R';
    return way;
}

// Why another user could change what the folder `dir` holds, for the settings file `shown` in it.
std::optional<std::string> folder_others_can_change(const FileSystem& fs, const std::string& shown,
                                                    const std::string& dir, std::string_view purpose,
                                                    std::string_view moved_by) {
    const FileInfo info = fs.info_following(dir);
    if (info.type != FileType::Directory || !info.owner) {
        return std::nullopt;
    }
    const std::string folder = context::display_path(dir);
    if (!is_this_user_or_root(*info.owner)) {
        return shown + " is in " + folder + ", which is owned by another user (" + user_shown(*info.owner) +
               "), who could change " + std::string(purpose) + ": not using it. " +
               run_as_owner_or_elsewhere("Keep it in a folder of your own", moved_by);
    }
    if (const auto writers = writable_by_others(info, dir)) {
        return shown + " is in " + folder + ", which " + writers->who + " can write, who could change " +
               std::string(purpose) + ": not using it. Make the folder yours alone: " + writers->fix + " " +
               shell_word(folder);
    }
    return std::nullopt;
}

// The little-endian number of `size` bytes at `at` of `text`.
std::uint32_t little_endian(std::string_view text, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = size; i > 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(text[at + i - 1]);
    }
    return value;
}

// A file of /proc whole: none when it cannot be read, or holds more than `cap` bytes (a cut line could
// name another file's holder).
std::optional<std::string> read_proc_file(const std::string& path, std::size_t cap) {
    try {
        return read_regular_file(path, cap);
    } catch (const FileError&) {
        return std::nullopt;
    }
}

// All of `text` as a number of `base`.
template <class Number>
std::optional<Number> whole_number(std::string_view text, int base) {
    Number value{};
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || failure != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The words of one line, split at blanks and tabs.
std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) {
            break;
        }
        const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    return words;
}

// Whether `word` names the file: "{major hex}:{minor hex}:{inode}".
bool names_file(std::string_view word, std::uint32_t major, std::uint32_t minor, std::uint64_t inode) {
    const std::size_t first = word.find(':');
    const std::size_t second = first == std::string_view::npos ? first : word.find(':', first + 1);
    if (second == std::string_view::npos) {
        return false;
    }
    return whole_number<std::uint32_t>(word.substr(0, first), 16) == major &&
           whole_number<std::uint32_t>(word.substr(first + 1, second - first - 1), 16) == minor &&
           whole_number<std::uint64_t>(word.substr(second + 1), 10) == inode;
}

// The effective user id in the text of /proc/{pid}/status ("Uid:" real, effective, saved, file system).
std::optional<std::uint32_t> effective_uid_in_status(std::string_view status) {
    std::size_t at = 0;
    while (at < status.size()) {
        const std::size_t end = std::min(status.find('\n', at), status.size());
        const std::string_view line = status.substr(at, end - at);
        at = end + 1;
        if (line.starts_with("Uid:")) {
            const auto words = words_of(line.substr(4));
            return words.size() >= 2 ? whole_number<std::uint32_t>(words[1], 10) : std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

std::uint32_t file_user_id() {
    // Asking to switch to an id that is none changes nothing and answers the id in force.
    return static_cast<std::uint32_t>(::setfsuid(static_cast<uid_t>(-1)));
}

std::string user_shown(std::uint32_t uid) {
    std::vector<char> buffer(16384);
    passwd account{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &account, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr) {
        return found->pw_name;
    }
    return std::to_string(uid);
}

std::string root_way_out(std::string_view moved_by) {
    // Only where sudo started the run does "sudo -H" name a way: in a container it names none.
    if (ProcessEnv().is_set("SUDO_UID")) {
        return "run it as that user, or with sudo -H";
    }
    if (moved_by.empty()) {
        return "run it as that user";
    }
    return "run it as that user, or set " + std::string(moved_by) + " to a folder of your own";
}

std::string owned_by_another_user(std::string_view what, std::uint32_t owner, std::string_view moved_by) {
    std::string message = std::string(what) + " is owned by another user (" + user_shown(owner) + ")";
    if (file_user_id() == 0) {
        message += ": " + root_way_out(moved_by);
    }
    return message;
}

void refuse_links_of_other_users(const FileSystem& fs, const std::string& path) {
    if (const auto link = link_of_another_user(fs, path)) {
        throw Error(context::display_path(link->path) + " is a symbolic link of another user (" +
                    user_shown(link->owner) + "); not following it");
    }
}

void refuse_root_in_folder_of_another_user(const FileSystem& fs, const std::string& dir, std::string_view moved_by) {
    if (file_user_id() != 0) {
        return;
    }
    std::string at = without_final_slashes(dir);
    for (;;) {
        const FileInfo info = fs.info_following(at);
        if (info.exists()) {
            if (info.type == FileType::Directory && info.owner && *info.owner != 0) {
                throw Error(owned_by_another_user(context::display_path(at), *info.owner, moved_by));
            }
            return;
        }
        const std::string up = parent_of(at);
        if (up == at) {
            return;
        }
        at = up;
    }
}

void refuse_folder_others_steer(const FileSystem& fs, const std::string& dir, std::string_view moved_by) {
    refuse_links_of_other_users(fs, dir);
    refuse_root_in_folder_of_another_user(fs, dir, moved_by);
}

void create_own_private_dir(const std::string& dir, std::string_view moved_by) {
    const DiskFileSystem disk;
    refuse_links_of_other_users(disk, dir);
    if (!disk.info_following(dir).exists()) {
        refuse_root_in_folder_of_another_user(disk, dir, moved_by);
    }
    create_private_dir(dir);
}

std::optional<std::string> settings_others_can_change(const FileSystem& fs, const std::string& path,
                                                      std::string_view purpose, std::string_view moved_by) {
    const std::string shown = context::display_path(path);
    if (const auto link = link_of_another_user(fs, path)) {
        return shown + " leads through " + context::display_path(link->path) +
               ", a symbolic link of another user (" + user_shown(link->owner) + "), who could change " +
               std::string(purpose) + ": not using it. Put a file of your own in its place";
    }
    const auto real = fs.real_path(path);
    if (!real) {
        return std::nullopt;
    }
    const FileInfo info = fs.info(*real);
    if (info.type != FileType::Regular || !info.owner) {
        return std::nullopt;
    }
    if (!is_this_user_or_root(*info.owner)) {
        return shown + " is owned by another user (" + user_shown(*info.owner) + "), who could change " +
               std::string(purpose) + ": not using it. " +
               run_as_owner_or_elsewhere("Remove it, then set again what it held", moved_by);
    }
    if (const auto writers = writable_by_others(info, *real)) {
        return shown + " is writable by " + writers->who + ", who could change " + std::string(purpose) +
               ": not using it. Check what it holds, then make it yours alone: " + writers->fix + " " +
               shell_word(shown);
    }
    // The folder it is in, and the one the name given is in where a link leads elsewhere: whoever
    // may write either could put another file in its place.
    if (auto folder = folder_others_can_change(fs, shown, parent_of(*real), purpose, moved_by)) {
        return folder;
    }
    const auto named_in = fs.real_path(parent_of(path));
    if (named_in && *named_in != parent_of(*real)) {
        return folder_others_can_change(fs, shown, *named_in, purpose, moved_by);
    }
    return std::nullopt;
}

void refuse_settings_others_can_change(const FileSystem& fs, const std::string& path, std::string_view purpose,
                                       std::string_view moved_by) {
    if (auto problem = settings_others_can_change(fs, path, purpose, moved_by)) {
        throw Error(std::move(*problem));
    }
}

std::optional<AclWriters> access_acl_writers(std::string_view value) {
    // The tags and permission of <linux/posix_acl.h>.
    constexpr std::uint32_t kVersion = 2;
    constexpr std::size_t kHeader = 4;
    constexpr std::size_t kEntry = 8;
    enum : std::uint32_t { kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10, kOther = 0x20 };
    constexpr std::uint32_t kWrite = 0x02;
    if (value.size() < kHeader || (value.size() - kHeader) % kEntry != 0 || little_endian(value, 0, 4) != kVersion) {
        return std::nullopt;
    }
    struct Entry {
        std::uint32_t tag;
        std::uint32_t permissions;
        std::uint32_t id;
        bool write() const { return (permissions & kWrite) != 0; }
    };
    AclWriters writers;
    std::vector<Entry> entries;
    bool mask_writes = true;  // no mask: nothing is masked
    for (std::size_t at = kHeader; at < value.size(); at += kEntry) {
        const Entry entry{little_endian(value, at, 2), little_endian(value, at + 2, 2) & 7,
                          little_endian(value, at + 4, 4)};
        switch (entry.tag) {
            case kMask:
                mask_writes = entry.write();
                writers.masked = true;
                break;
            case kGroupObj:
                writers.owning_group_permissions = entry.permissions;
                entries.push_back(entry);
                break;
            case kOther:
                writers.others_permissions = entry.permissions;
                entries.push_back(entry);
                break;
            case kUserObj:
            case kUser:
            case kGroup:
                entries.push_back(entry);
                break;
            default:
                return std::nullopt;
        }
    }
    for (const Entry& entry : entries) {
        if (!entry.write() || (entry.tag != kOther && !mask_writes)) {
            continue;
        }
        switch (entry.tag) {
            case kUser:
                writers.users.push_back(entry.id);
                break;
            case kGroup:
                writers.groups.push_back(entry.id);
                break;
            case kGroupObj:
                writers.owning_group = true;
                break;
            case kOther:
                writers.others = true;
                break;
            default:
                break;  // the owner
        }
    }
    return writers;
}

std::optional<std::int64_t> lock_holder_pid(std::string_view proc_locks, std::uint32_t major, std::uint32_t minor,
                                            std::uint64_t inode) {
    std::size_t at = 0;
    while (at < proc_locks.size()) {
        const std::size_t end = std::min(proc_locks.find('\n', at), proc_locks.size());
        const auto words = words_of(proc_locks.substr(at, end - at));
        at = end + 1;
        // "{n}: FLOCK ADVISORY WRITE {pid} {major}:{minor}:{inode} {start} {end}"; a waiter's has "->"
        // after the number.
        if (words.size() < 6 || words[1] == "->") {
            continue;
        }
        for (std::size_t i = 1; i < words.size(); ++i) {
            if (names_file(words[i], major, minor, inode)) {
                if (const auto pid = whole_number<std::int64_t>(words[i - 1], 10); pid && *pid > 0) {
                    return pid;
                }
                break;
            }
        }
    }
    return std::nullopt;
}

std::optional<LockHolder> lock_holder(int fd) {
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        return std::nullopt;
    }
    // A busy machine holds thousands of locks, some hundred bytes each.
    constexpr std::size_t kLocksCap = std::size_t{16} << 20;
    const auto locks = read_proc_file("/proc/locks", kLocksCap);
    if (!locks) {
        return std::nullopt;
    }
    const auto pid = lock_holder_pid(*locks, ::major(st.st_dev), ::minor(st.st_dev), st.st_ino);
    if (!pid) {
        return std::nullopt;
    }
    LockHolder holder{*pid, std::nullopt};
    constexpr std::size_t kStatusCap = 64 * 1024;
    if (const auto status = read_proc_file("/proc/" + std::to_string(*pid) + "/status", kStatusCap)) {
        holder.uid = effective_uid_in_status(*status);
    }
    return holder;
}

}  // namespace tolv
