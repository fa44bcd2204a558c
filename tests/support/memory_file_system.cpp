/*
 * Keeps a whole file tree in one ordered map from absolute path to node, so code written against
 * the file system interface runs without touching a disk. Calls first turn their path into a map
 * key through `resolve`, which handles links, then look that key up, since a key can come back for
 * an entry that does not exist yet. The calls that alter the tree through the interface pass
 * `change()` before they look at anything, where a test can act or make them fail; the `add_*` and
 * `set_*` calls that prepare a tree bypass it. Failures are thrown as FileError with the errno
 * value a disk would give.
 */
#include "support/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace tolv::test {
namespace {

FileError fs_error(int code) {
    return FileError(std::strerror(code), code);
}

// Empty parts are dropped, so "/a//b/" gives {"a", "b"} and "/" gives nothing; "." and ".." stay
// as ordinary parts. `end` is the text's size when no slash is left, and `pos` then steps past it,
// which ends the loop.
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        const std::size_t slash = path.find('/', pos);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > pos) {
            parts.push_back(path.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    return parts;
}

// The inverse of `components`, without a trailing slash. No parts at all means the root, which
// must be spelled "/" to match its key in the map.
std::string join(const std::vector<std::string>& parts) {
    std::string path;
    for (const auto& part : parts) {
        path += "/" + part;
    }
    return path.empty() ? "/" : path;
}

// Works on the text alone: "/a/b" gives "/a", while "/a" and "/" both give "/". It expects a path
// already in key form, with no trailing slash.
std::string parent_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// A file's text as it was opened, which is the file it reads from then on: whatever the tree holds
// later, what it says it reads is the file as it was.
class StringReadStream final : public ReadStream {
public:
    StringReadStream(std::string content, std::size_t read_size, FileInfo file)
        : m_content(std::move(content)), m_read_size(read_size), m_file(file) {}
    std::optional<FileInfo> file_now() const override { return m_file; }
    std::size_t read(char* buffer, std::size_t size) override {
        // `m_pos` never passes the end of the content, so the subtraction cannot wrap; at the end
        // `n` is 0, which tells the reader there is no more.
        std::size_t n = std::min(size, m_content.size() - m_pos);
        // A read size other than 0 caps each read, so a test can force short reads: 10 bytes with
        // a cap of 4 arrive as 4, 4 and 2, however large the buffer is.
        if (m_read_size != 0) {
            n = std::min(n, m_read_size);
        }
        std::memcpy(buffer, m_content.data() + m_pos, n);
        m_pos += n;
        return n;
    }

private:
    std::string m_content;
    std::size_t m_read_size;
    FileInfo m_file;
    std::size_t m_pos = 0;
};

}  // namespace

MemoryFileSystem::MemoryFileSystem() {
    // The root has to exist from the start: every walk and every parent lookup ends at it, and
    // `create_dirs` does not make it, as "/" has no parts.
    m_nodes["/"] = Node{FileType::Directory, "", 0, m_next_inode++};
}

std::string MemoryFileSystem::absolute(const std::string& path) const {
    // Only puts the current folder in front, normalizing nothing: with "/" as current folder, "x"
    // becomes "//x", which `components` then splits correctly.
    return path.empty() || path.front() != '/' ? m_cwd + "/" + path : path;
}

// Turns a path into a map key by walking it part by part. With only the folder "/a" present,
// "/a/b" gives "/a/b", the place where it could be created, but "/a/b/c" gives nothing because a
// part in the middle is missing. A result therefore does not prove that the entry exists, and
// callers must still look it up.
std::optional<std::string> MemoryFileSystem::resolve(const std::string& path, bool follow_last) const {
    PathResolution walk(path, m_cwd);
    while (const std::optional<std::string> at = walk.next()) {
        const auto it = m_nodes.find(*at);
        if (it == m_nodes.end()) {
            return walk.more() ? std::nullopt : at;
        }
        // A link in the middle is always followed; the last one only on request, which is what
        // lets `remove` or `read_link` act on the link itself. A followed link whose target is
        // missing yields the target's path, so a write through it creates the target.
        if (it->second.type == FileType::Symlink && (follow_last || walk.more())) {
            if (!walk.follow(it->second.content)) {
                return std::nullopt;
            }
        } else if (it->second.type != FileType::Directory && walk.more()) {
            // A file used as a folder gives no result, just as a missing folder does, so callers
            // that throw on an empty result report ENOENT for both.
            return std::nullopt;
        }
    }
    return walk.resolved();
}

void MemoryFileSystem::add_node(const std::string& path, Node node) {
    // The key is built from the text alone, without following links, and missing parents are made
    // first so that no node is left without its folder.
    const std::string full = join(components(absolute(path)));
    create_dirs(parent_of(full));
    // Each added node gets a fresh inode, even when it replaces one at the same path, so the 0
    // that callers pass is only a placeholder.
    node.inode = m_next_inode++;
    m_nodes[full] = std::move(node);
}

void MemoryFileSystem::add_file(const std::string& path, std::string content, std::int64_t modified_ns) {
    add_node(path, Node{FileType::Regular, std::move(content), modified_ns, 0});
}

void MemoryFileSystem::add_dir(const std::string& path) {
    create_dirs(path);
}

// Called at the start of each altering operation, before any lookup: a throw here leaves the tree
// as it was, and whatever the hook does to the tree is seen by the operation that follows.
void MemoryFileSystem::change() {
    ++m_changes;
    if (m_before_at != 0 && m_changes == m_before_at) {
        // The hook is disarmed and moved out before it runs, because it may alter the tree itself
        // and so come back into this function.
        m_before_at = 0;
        const std::function<void()> act = std::move(m_before);
        m_before = nullptr;
        act();
    }
    // With `m_fail_at` 3, the third change throws and later ones go through, as the mark is
    // cleared; with `m_fail_onward` the mark stays and the third and every later change throw.
    if (m_fail_at != 0 && m_changes >= m_fail_at) {
        if (!m_fail_onward) {
            m_fail_at = 0;
        }
        throw fs_error(m_fail_code);
    }
}

// Without a clock, times come from a counter, so two writes in a row always differ in time. With
// one, writes made while the clock stands still share the same time, as they can on a disk with
// coarse stamps.
std::int64_t MemoryFileSystem::write_time() {
    if (m_stamp_clock == nullptr) {
        return ++m_write_clock;
    }
    return std::chrono::duration_cast<std::chrono::nanoseconds>(m_stamp_clock->now().time_since_epoch()).count();
}

void MemoryFileSystem::add_symlink(const std::string& path, std::string target) {
    add_node(path, Node{FileType::Symlink, std::move(target), 0, 0});
}

void MemoryFileSystem::add_mount(const std::string& path) {
    create_dirs(path);
    // The folders are made first so that the path resolves, and the resolved form is stored
    // because `device_of` compares keys, not the spelling the test used.
    m_mounts.push_back(*resolve(path, true));
}

// Device 1 is the tree outside any mount, and the mount at index i is device i + 2. With mounts
// "/a" and "/a/b", "/a/x" is on 2, "/a/b/c" on 3, and "/ab" on 1 because the comparison includes
// the slash.
std::uint64_t MemoryFileSystem::device_of(const std::string& resolved) const {
    std::uint64_t device = 1;
    std::size_t longest = 0;
    for (std::size_t i = 0; i < m_mounts.size(); ++i) {
        const std::string& mount = m_mounts[i];
        const bool under = resolved == mount || resolved.compare(0, mount.size() + 1, mount + "/") == 0;
        // The deepest mount wins whatever the order they were added in; for the same path mounted
        // twice, the later one does.
        if (under && mount.size() >= longest) {
            longest = mount.size();
            device = i + 2;
        }
    }
    return device;
}

void MemoryFileSystem::add_other(const std::string& path) {
    add_node(path, Node{FileType::Other, "", 0, 0});
}

// Follows a last link, as chmod does, and does nothing when the path is missing. The node's times
// stay as they were.
void MemoryFileSystem::set_mode(const std::string& path, unsigned mode) {
    const auto resolved = resolve(path, true);
    if (resolved) {
        if (const auto it = m_nodes.find(*resolved); it != m_nodes.end()) {
            it->second.mode = mode;
        }
    }
}

void MemoryFileSystem::set_modified(const std::string& path, std::int64_t modified_ns) {
    // Unlike `set_mode`, this stamps a link itself rather than its target.
    const auto resolved = resolve(path, false);
    if (resolved) {
        if (const auto it = m_nodes.find(*resolved); it != m_nodes.end()) {
            it->second.modified_ns = modified_ns;
        }
    }
}

// Lets a test look at a file without opening it, so no open hook runs. Empty means missing or not
// a regular file; an empty file gives an empty string.
std::optional<std::string> MemoryFileSystem::content(const std::string& path) const {
    const auto resolved = resolve(path, true);
    if (!resolved) {
        return std::nullopt;
    }
    const auto it = m_nodes.find(*resolved);
    if (it == m_nodes.end() || it->second.type != FileType::Regular) {
        return std::nullopt;
    }
    return it->second.content;
}

std::vector<std::string> MemoryFileSystem::paths() const {
    std::vector<std::string> all;
    for (const auto& [path, node] : m_nodes) {
        all.push_back(path);
    }
    return all;
}

// Describes the entry itself, without following a last link. A missing path is an answer here, a
// default FileInfo, not an error.
FileInfo MemoryFileSystem::info(const std::string& path) const {
    const auto resolved = resolve(path, false);
    if (!resolved) {
        return FileInfo{};
    }
    const auto it = m_nodes.find(*resolved);
    if (it == m_nodes.end()) {
        return FileInfo{};
    }
    FileInfo info;
    info.type = it->second.type;
    // For a link this is the length of its target text, as lstat reports it.
    info.size = it->second.content.size();
    info.modified_ns = it->second.modified_ns;
    info.device = device_of(*resolved);
    info.inode = it->second.inode;
    info.mode = it->second.mode;
    // No separate change time is kept, so it equals the modification time, and a change of mode
    // alone does not move it.
    info.changed_ns = it->second.modified_ns;
    return info;
}

FileInfo MemoryFileSystem::info_following(const std::string& path) const {
    const auto resolved = resolve(path, true);
    return resolved ? info(*resolved) : FileInfo{};
}

std::vector<DirEntry> MemoryFileSystem::list(const std::string& dir) const {
    const auto resolved = resolve(dir, true);
    if (!resolved) {
        throw fs_error(ENOENT);
    }
    const auto it = m_nodes.find(*resolved);
    if (it == m_nodes.end()) {
        throw fs_error(ENOENT);
    }
    if (it->second.type != FileType::Directory) {
        throw fs_error(ENOTDIR);
    }
    // The slash at the end keeps "/ab" out of the listing of "/a"; the root already ends in one
    // and must not get a second.
    const std::string prefix = *resolved == "/" ? "/" : *resolved + "/";
    std::vector<DirEntry> entries;
    // Keys with a common prefix lie side by side in the ordered map, so the scan starts just after
    // the prefix and stops at the first key without it. Deeper entries are in that range too and
    // are skipped by the slash left in `rest`.
    for (auto child = m_nodes.upper_bound(prefix); child != m_nodes.end(); ++child) {
        if (child->first.compare(0, prefix.size(), prefix) != 0) {
            break;
        }
        const std::string rest = child->first.substr(prefix.size());
        if (!rest.empty() && rest.find('/') == std::string::npos) {
            entries.push_back(DirEntry{rest, child->second.type});
        }
    }
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
}

std::unique_ptr<ReadStream> MemoryFileSystem::open(const std::string& path) const {
    return open_node(path, true);
}

std::unique_ptr<ReadStream> MemoryFileSystem::open_entry(const std::string& path) const {
    return open_node(path, false);
}

std::unique_ptr<ReadStream> MemoryFileSystem::open_node(const std::string& path, bool follow_last) const {
    // Runs before the path is resolved, so a test can swap the entry between a caller's check and
    // its open, and the open meets the swapped one.
    if (m_before_open) {
        m_before_open(path);
    }
    const auto resolved = resolve(path, follow_last);
    const auto it = resolved ? m_nodes.find(*resolved) : m_nodes.end();
    if (it == m_nodes.end()) {
        throw fs_error(ENOENT);
    }
    switch (it->second.type) {
        case FileType::Regular:
            // The stream gets its own copy of the content and info, so later writes or removals do
            // not reach it.
            return std::make_unique<StringReadStream>(it->second.content, m_read_size, info(*resolved));
        case FileType::Directory: throw fs_error(EISDIR);
        // Reached only when the last link is not followed, as O_NOFOLLOW gives on a disk.
        case FileType::Symlink: throw fs_error(ELOOP);
        default: throw FileError("not a regular file", EINVAL);
    }
}

// A folder held as the disk's descriptor holds one: by what it is (its inode), wherever it is moved
// since it was entered, so that a link or another folder put in its place is never read in its stead;
// a folder that is gone fails every call with ENOENT.
class MemoryFileSystem::HeldFolder final : public DirHandle {
public:
    // Keeps a reference to the file system, which must outlive the handle.
    HeldFolder(const MemoryFileSystem& fs, std::string path, std::uint64_t inode)
        : m_fs(fs), m_path(std::move(path)), m_inode(inode) {}

    std::vector<DirEntry> list() const override { return m_fs.list(where()); }
    FileInfo info(const std::string& name) const override { return m_fs.info(entry(name)); }
    std::unique_ptr<ReadStream> open(const std::string& name) const override { return m_fs.open(entry(name)); }
    std::unique_ptr<ReadStream> open_entry(const std::string& name) const override {
        return m_fs.open_entry(entry(name));
    }
    std::string read_link(const std::string& name) const override { return m_fs.read_link(entry(name)); }
    std::unique_ptr<DirHandle> enter(const std::string& name) const override {
        // `hold_folder` runs no hook, so it is run here. `entry` is asked again afterwards because
        // the hook may have moved this folder.
        if (m_fs.m_before_open) {
            m_fs.m_before_open(entry(name));
        }
        return m_fs.hold_folder(entry(name));
    }

private:
    // Where the folder is now.
    std::string where() const {
        // The path it was entered by is tried first, and the inode must match too, since another
        // folder may now have that name. Otherwise the whole tree is searched: a rename keeps the
        // inode, so a moved folder is found under its new path.
        if (const auto it = m_fs.m_nodes.find(m_path);
            it != m_fs.m_nodes.end() && it->second.type == FileType::Directory && it->second.inode == m_inode) {
            return m_path;
        }
        for (const auto& [path, node] : m_fs.m_nodes) {
            if (node.type == FileType::Directory && node.inode == m_inode) {
                return path;
            }
        }
        throw fs_error(ENOENT);
    }
    std::string entry(const std::string& name) const {
        const std::string folder = where();
        return folder == "/" ? "/" + name : folder + "/" + name;
    }

    const MemoryFileSystem& m_fs;
    std::string m_path;  // where it was entered
    std::uint64_t m_inode;
};

std::unique_ptr<DirHandle> MemoryFileSystem::open_dir(const std::string& dir) const {
    if (m_before_open) {
        m_before_open(dir);
    }
    const auto resolved = resolve(dir, true);
    return hold_folder(resolved.value_or(std::string()));
}

// Takes a key and follows no links, so entering a name that is a link fails with ENOTDIR instead
// of leading elsewhere. A path that did not resolve finds no node and fails with ENOENT.
std::unique_ptr<DirHandle> MemoryFileSystem::hold_folder(const std::string& resolved) const {
    const auto it = m_nodes.find(resolved);
    if (it == m_nodes.end()) {
        throw fs_error(ENOENT);
    }
    if (it->second.type != FileType::Directory) {
        throw fs_error(ENOTDIR);
    }
    return std::make_unique<HeldFolder>(*this, resolved, it->second.inode);
}

void MemoryFileSystem::set_open_for_writing(const std::string& path, bool open) {
    Writers& writers = m_writers[resolve(path, true).value_or(path)];
    writers.open = open;
    if (open) {
        // Counts openings and is not lowered on closing, so a lease notices a writer that came and
        // went between two checks.
        ++writers.opened;
    }
}

namespace {

class MemoryReadLease final : public ReadLease {
public:
    // `m_at` is read through `m_opened`, so `m_opened` must stay declared first. As the count only
    // grows, a broken lease stays broken.
    explicit MemoryReadLease(std::function<std::size_t()> opened) : m_opened(std::move(opened)), m_at(m_opened()) {}
    bool broken() const override { return m_opened() != m_at; }

private:
    std::function<std::size_t()> m_opened;
    std::size_t m_at;
};

}  // namespace

ReadLeaseAsked MemoryFileSystem::take_read_lease(const std::string& path) const {
    if (m_before_lease) {
        m_before_lease(path);
    }
    const auto resolved = resolve(path, true);
    const auto it = resolved ? m_nodes.find(*resolved) : m_nodes.end();
    // Where leases are switched off, or the path is not a regular file, the answer is the default
    // one, with no lease in it.
    if (!m_leases || it == m_nodes.end() || it->second.type != FileType::Regular) {
        return {};
    }
    const auto writers = m_writers.find(*resolved);
    if (writers != m_writers.end() && writers->second.open) {
        return {ReadLeaseAsked::Outcome::WrittenElsewhere};
    }
    // The count is looked up anew at each check, because a file no one has written has no entry
    // yet: it counts as 0, and the first opening makes it 1 and breaks the lease. The lease refers
    // to this file system and must not outlive it.
    return {ReadLeaseAsked::Outcome::Taken, std::make_unique<MemoryReadLease>([this, file = *resolved] {
                const auto found = m_writers.find(file);
                return found == m_writers.end() ? std::size_t{0} : found->second.opened;
            })};
}

std::optional<std::string> MemoryFileSystem::real_path(const std::string& path) const {
    const auto resolved = resolve(path, true);
    // `resolve` also names a last part that does not exist, so the lookup is needed to answer only
    // for real entries.
    if (!resolved || m_nodes.find(*resolved) == m_nodes.end()) {
        return std::nullopt;
    }
    return resolved;
}

// Where a file written at `path` lands: its folder must exist and be a folder.
std::string MemoryFileSystem::file_in_folder(const std::string& path, bool follow_last) const {
    // With `follow_last`, a write at a link lands on its target and the link stays; without it,
    // the link's own path is returned and the caller decides what to do with it.
    const auto resolved = resolve(path, follow_last);
    if (!resolved) {
        throw fs_error(ENOENT);
    }
    const auto parent = m_nodes.find(parent_of(*resolved));
    if (parent == m_nodes.end()) {
        throw fs_error(ENOENT);
    }
    if (parent->second.type != FileType::Directory) {
        throw fs_error(ENOTDIR);
    }
    return *resolved;
}

void MemoryFileSystem::write_atomic(const std::string& path, std::string_view content) {
    write_atomic_with_mode(path, content, 0600);
}

void MemoryFileSystem::write_atomic_with_mode(const std::string& path, std::string_view content, unsigned mode) {
    change();
    const std::string resolved = file_in_folder(path, true);
    const auto existing = m_nodes.find(resolved);
    if (existing != m_nodes.end() && existing->second.type == FileType::Directory) {
        throw fs_error(EISDIR);
    }
    // The node is replaced whole, with a new inode and the given mode, as a temporary file renamed
    // into place would do; the old file's mode is not carried over.
    m_nodes[resolved] = Node{FileType::Regular, std::string(content), write_time(), m_next_inode++, mode};
}

void MemoryFileSystem::make_dirs(const std::string& dir, unsigned mode) {
    change();
    // Counts as one change however many folders are made. Only the permission and special bits of
    // `mode` are kept, and parents made on the way get 0755.
    create_dirs(dir, mode & 07777, 0755);
}

// With "/a" present, making "/a/b/c" gives "b" the parent mode and "c" the requested one, while
// "/a" keeps its own. Folders made before a failure stay.
void MemoryFileSystem::create_dirs(const std::string& dir, unsigned mode, unsigned parent_mode) {
    std::vector<std::string> done;
    const std::vector<std::string> parts = components(absolute(dir));
    for (const auto& part : parts) {
        done.push_back(part);
        const std::string path = join(done);
        // Links are followed at each step, so a link to a folder serves as a folder and what is
        // missing is made under its target.
        const auto resolved = resolve(path, true);
        const auto it = resolved ? m_nodes.find(*resolved) : m_nodes.end();
        if (it == m_nodes.end()) {
            m_nodes[resolved.value_or(path)] =
                Node{FileType::Directory, "", m_stamp_clock == nullptr ? 0 : write_time(), m_next_inode++,
                     done.size() == parts.size() ? mode : parent_mode};
        } else if (it->second.type != FileType::Directory) {
            throw fs_error(ENOTDIR);
        }
    }
}

bool MemoryFileSystem::remove(const std::string& path) {
    change();
    // A last link is removed itself and its target stays. A missing entry is reported as false,
    // not thrown.
    const auto resolved = resolve(path, false);
    const auto it = resolved ? m_nodes.find(*resolved) : m_nodes.end();
    if (it == m_nodes.end()) {
        return false;
    }
    if (it->second.type == FileType::Directory) {
        throw fs_error(EISDIR);
    }
    m_nodes.erase(it);
    return true;
}

void MemoryFileSystem::write_file(const std::string& path, std::string_view content, unsigned mode,
                                  bool exclusive) {
    change();
    const std::string resolved = file_in_folder(path, false);
    const auto existing = m_nodes.find(resolved);
    if (existing != m_nodes.end()) {
        // Checked before the type, so an exclusive write fails with EEXIST on anything already
        // there, a link with no target included.
        if (exclusive) {
            throw fs_error(EEXIST);
        }
        if (existing->second.type == FileType::Directory) {
            throw fs_error(EISDIR);
        }
        if (existing->second.type == FileType::Symlink) {
            throw fs_error(ELOOP);
        }
    }
    m_nodes[resolved] = Node{FileType::Regular, std::string(content), write_time(), m_next_inode++, mode};
}

void MemoryFileSystem::rename_entry(const std::string& from, const std::string& to, RenameMode mode) {
    // Refused before `change()`, so a refused attempt is not counted and uses up neither a hook
    // nor a planned failure; a caller's fallback then meets them.
    if (mode == RenameMode::NoReplace && m_refused_rename_flags != 0) {
        throw fs_error(m_refused_rename_flags);
    }
    change();
    const auto source = resolve(from, false);
    const auto target = resolve(to, false);
    const auto it = source ? m_nodes.find(*source) : m_nodes.end();
    if (it == m_nodes.end() || !target) {
        throw fs_error(ENOENT);
    }
    const auto parent = m_nodes.find(parent_of(*target));
    if (parent == m_nodes.end() || parent->second.type != FileType::Directory) {
        throw fs_error(ENOENT);
    }
    // A rename onto itself succeeds and does nothing, even with NoReplace, because this comes
    // before the check for an existing target.
    if (*source == *target) {
        return;
    }
    if (device_of(*source) != device_of(*target)) {
        throw fs_error(EXDEV);
    }
    // A folder cannot move into itself: "/a" to "/a/b" fails, while "/a" to "/ab" passes thanks to
    // the slash.
    if (target->compare(0, source->size() + 1, *source + "/") == 0) {
        throw fs_error(EINVAL);
    }
    const bool moving_dir = it->second.type == FileType::Directory;
    if (const auto existing = m_nodes.find(*target); existing != m_nodes.end()) {
        if (mode == RenameMode::NoReplace) {
            throw fs_error(EEXIST);
        }
        const bool target_dir = existing->second.type == FileType::Directory;
        // A folder replaces only a folder, and an empty one; anything else replaces only what is
        // not a folder.
        if (target_dir != moving_dir) {
            throw fs_error(target_dir ? EISDIR : ENOTDIR);
        }
        if (target_dir && !list(*target).empty()) {
            throw fs_error(ENOTEMPTY);
        }
        // The old target must go before the merge below, which leaves keys that already exist
        // untouched. Erasing it does not invalidate `it`.
        m_nodes.erase(existing);
    }
    // The entry and everything under it move together.
    std::map<std::string, Node> moved;
    const std::string prefix = *source + "/";
    // The whole map is scanned because a folder's key and its children need not be neighbors:
    // "/a-b" sorts between "/a" and "/a/x". Moving "/a" to "/c" turns "/a/x/y" into "/c/x/y". The
    // moved nodes wait in a map of their own so the loop does not meet them again, and they keep
    // inode and times.
    for (auto node = m_nodes.begin(); node != m_nodes.end();) {
        if (node->first == *source || node->first.compare(0, prefix.size(), prefix) == 0) {
            moved.emplace(*target + node->first.substr(source->size()), std::move(node->second));
            node = m_nodes.erase(node);
        } else {
            ++node;
        }
    }
    m_nodes.merge(moved);
}

// There is nothing to flush; the call counts as a change so that a test can make a sync fail or
// act just before it.
void MemoryFileSystem::sync_dir(const std::string& dir) {
    change();
    const auto resolved = resolve(dir, true);
    const auto it = resolved ? m_nodes.find(*resolved) : m_nodes.end();
    if (it == m_nodes.end()) {
        throw fs_error(ENOENT);
    }
}

bool MemoryFileSystem::remove_dir(const std::string& dir) {
    change();
    // A link to a folder is not followed and so fails with ENOTDIR, as rmdir does.
    const auto resolved = resolve(dir, false);
    const auto it = resolved ? m_nodes.find(*resolved) : m_nodes.end();
    if (it == m_nodes.end()) {
        return false;
    }
    if (it->second.type != FileType::Directory) {
        throw fs_error(ENOTDIR);
    }
    if (!list(*resolved).empty()) {
        throw fs_error(ENOTEMPTY);
    }
    m_nodes.erase(it);
    return true;
}

std::string MemoryFileSystem::read_link(const std::string& path) const {
    const auto resolved = resolve(path, false);
    const auto it = resolved ? m_nodes.find(*resolved) : m_nodes.end();
    if (it == m_nodes.end()) {
        throw fs_error(ENOENT);
    }
    if (it->second.type != FileType::Symlink) {
        throw fs_error(EINVAL);
    }
    // The target is returned exactly as stored, relative or not, and need not exist.
    return it->second.content;
}

void MemoryFileSystem::make_symlink(const std::string& target, const std::string& path) {
    change();
    const std::string resolved = file_in_folder(path, false);
    // The last part is not followed, so even a link that leads nowhere occupies its name.
    if (m_nodes.find(resolved) != m_nodes.end()) {
        throw fs_error(EEXIST);
    }
    m_nodes[resolved] = Node{FileType::Symlink, target, write_time(), m_next_inode++, 0777};
}

namespace {

class MemoryFileLock final : public FileLock {
public:
    // One counter in the file system serves the locks of all paths, and this object points into
    // it, so it must be gone or released before the file system is.
    explicit MemoryFileLock(int& held) : m_held(&held) { ++*m_held; }
    ~MemoryFileLock() override { release(); }
    MemoryFileLock(const MemoryFileLock&) = delete;
    MemoryFileLock& operator=(const MemoryFileLock&) = delete;
    void release() override {
        if (m_held != nullptr) {
            --*m_held;
            // Clearing the pointer makes a second release do nothing; otherwise the destructor
            // would count down again after an explicit release.
            m_held = nullptr;
        }
    }

private:
    int* m_held;
};

}  // namespace

std::unique_ptr<FileLock> MemoryFileSystem::lock_exclusive(const std::string& path, LockTaker& taker) {
    change();
    const auto resolved = resolve(path, true);
    if (!resolved) {
        throw fs_error(ENOENT);
    }
    const auto it = m_nodes.find(*resolved);
    if (it == m_nodes.end()) {
        const auto parent = m_nodes.find(parent_of(*resolved));
        if (parent == m_nodes.end() || parent->second.type != FileType::Directory) {
            throw fs_error(ENOENT);
        }
        // A missing lock file is created empty, but its folder is not. This happens before the
        // check for refused locks, so the file is left behind even when no lock is given.
        m_nodes[*resolved] = Node{FileType::Regular, "", write_time(), m_next_inode++, 0644};
    } else if (it->second.type != FileType::Regular) {
        throw fs_error(EISDIR);
    }
    // Set on every call, so the taker also sees 0 when locks work; with any other value the null
    // result means that locking is not available, not that someone else holds the lock.
    taker.no_locks = m_no_locks;
    if (m_no_locks != 0) {
        return nullptr;
    }
    return std::make_unique<MemoryFileLock>(m_locks_held);
}

}  // namespace tolv::test
