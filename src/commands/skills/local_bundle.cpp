#include "commands/skills/local_bundle.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/file_system.h"
#include "core/encoding/base64.h"
#include "core/error.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

struct SkillFileEntry {
    std::string relative_path;
    std::string content;
};

void append_name(std::string& folder, std::string_view name) {
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    folder += name;
}

std::string join_path(std::string_view folder, std::string_view name) {
    std::string path(folder);
    append_name(path, name);
    return path;
}

// The folder being read, as given, as it really lies and below the skill, and its number in the
// `FolderTree`. The texts grow by a name on the way down and shrink back on the way up: a text made
// anew for every level, each a little longer than the last, kept the allocator busy in proportion to
// the depth at every level.
struct WalkPlace {
    std::string path;
    std::string canonical;
    std::string relative;
    std::size_t folder = 0;
};

// The folders of the skill by where they really lie, each known by its parent's number and its name
// (0 is the skill folder itself), and the ones entered. Remembering a folder costs its name, not its
// whole real path: the paths of a folder N levels deep add up to N² bytes.
class FolderTree {
public:
    // The number of the folder `name` in the folder numbered `parent`.
    std::size_t child(std::size_t parent, std::string_view name) {
        return m_numbers.try_emplace(Key{parent, std::string(name)}, m_numbers.size() + 1).first->second;
    }
    // The number of the folder whose real path `canonical` lies within `root`, the skill folder's.
    std::size_t at(std::string_view root, std::string_view canonical) {
        std::string_view below = canonical.substr(std::min(root.size(), canonical.size()));
        std::size_t folder = 0;
        while (!below.empty()) {
            const std::size_t slash = below.find('/');
            if (slash != 0) {
                folder = child(folder, below.substr(0, slash));
            }
            below = slash == std::string_view::npos ? std::string_view() : below.substr(slash + 1);
        }
        return folder;
    }
    // False when the folder was entered before.
    bool enter(std::size_t folder) { return m_entered.insert(folder).second; }
    bool entered(std::size_t folder) const { return m_entered.count(folder) != 0; }

private:
    using Key = std::pair<std::size_t, std::string>;
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            return std::hash<std::string>{}(key.second) ^ (key.first * 0x9E3779B97F4A7C15ULL);
        }
    };

    std::unordered_map<Key, std::size_t, KeyHash> m_numbers;
    std::unordered_set<std::size_t> m_entered{0};
};

struct Walk {
    Walk(const FileSystem& file_system, std::string canonical_root) : fs(file_system), root(std::move(canonical_root)) {}

    const FileSystem& fs;
    std::string root;  // canonical
    // The skill folder, from which a link that stays inside is followed.
    std::unique_ptr<DirHandle> top;
    FolderTree folders;
    std::vector<SkillFileEntry> files;
    std::uint64_t total_bytes = 0;
    WalkPlace place;
};

// Puts the entry `name` of the current folder into `place` until it goes out of scope.
class EnteredName {
public:
    EnteredName(WalkPlace& place, std::string_view name)
        : m_place(place), m_path(place.path.size()), m_relative(place.relative.size()) {
        append_name(place.path, name);
        if (!place.relative.empty()) {
            place.relative += '/';
        }
        place.relative += name;
    }
    ~EnteredName() {
        m_place.path.resize(m_path);
        m_place.relative.resize(m_relative);
    }
    EnteredName(const EnteredName&) = delete;
    EnteredName& operator=(const EnteredName&) = delete;

private:
    WalkPlace& m_place;
    std::size_t m_path;
    std::size_t m_relative;
};

// Component by component: "/a/bc" is not inside "/a/b".
bool is_within(std::string_view path, std::string_view root) {
    if (path == root) {
        return true;
    }
    if (root == "/") {
        return !path.empty() && path.front() == '/';
    }
    return path.size() > root.size() && path.substr(0, root.size()) == root && path[root.size()] == '/';
}

// The failure of an open without following links of an entry listed as a file that is something
// else now: a link (ELOOP), a folder, or another kind of file.
bool changed_kind(int code) {
    return code == ELOOP || code == EISDIR || code == EINVAL;
}

// The failure of reaching, without following links, what a link was judged to lead to that is no
// longer there as it was: a folder on the way, or the target itself, is something else now (a link
// among them) or is gone.
bool gone_since_judged(int code) {
    return code == ENOTDIR || code == ELOOP || code == ENOENT;
}

bool is_skipped_folder(std::string_view name) {
    return name == ".git" || name == ".venv" || name == "__pycache__" || name == "node_modules";
}

// The canonical form of `path`, or the system's reason it has none (a broken link, a loop, a folder
// that may not be searched) as the message of the `Error` `describe` makes.
template <class Describe>
std::string canonical(const FileSystem& fs, const std::string& path, Describe&& describe) {
    errno = 0;
    if (auto resolved = fs.real_path(path)) {
        return std::move(*resolved);
    }
    // The disk leaves the reason in errno; a twin that sets none stands for a missing path.
    throw Error(describe(std::strerror(errno != 0 ? errno : ENOENT)));
}

// Where the link `name` of the folder `dir`, which really lies at `canonical_folder` and is read as
// `path`, leads. Its target is resolved from that folder: resolving the link's own path would look
// again at every level above it.
std::string resolve_link(const FileSystem& fs, const DirHandle& dir, const std::string& name, const std::string& path,
                         const std::string& canonical_folder) {
    const auto describe = [&](const std::string& reason) { return "can't resolve " + path + ": " + reason; };
    std::string target;
    try {
        target = dir.read_link(name);
    } catch (const FileError& error) {
        throw Error(describe(error.root_cause()));
    }
    const std::string from = !target.empty() && target.front() == '/' ? target : join_path(canonical_folder, target);
    return canonical(fs, from, [&](const char* reason) { return describe(reason); });
}

void collect_skill_files(Walk& walk, const DirHandle& dir);

// Reads the folder `folder`, numbered `number`, which really lies at `canonical` (the entry
// `walk.place` names reached it through a link).
void collect_linked_folder(Walk& walk, const DirHandle& folder, std::size_t number, std::string canonical) {
    WalkPlace& place = walk.place;
    const std::size_t above = std::exchange(place.folder, number);
    std::string canonical_above = std::exchange(place.canonical, std::move(canonical));
    collect_skill_files(walk, folder);
    place.canonical = std::move(canonical_above);
    place.folder = above;
}

// Reads the regular file `name` of `dir` into the bundle as the entry `walk.place` names.
void take_file(Walk& walk, const DirHandle& dir, const std::string& name) {
    if (walk.files.size() >= kMaxImportFiles) {
        throw Error("skill is too large to import (maximum " + std::to_string(kMaxImportFiles) + " files)");
    }
    // Read no more than the budget left (plus the one byte that shows it is exceeded), so a huge file
    // costs no memory.
    const std::uint64_t budget = kMaxImportBytes - walk.total_bytes;
    std::string content;
    try {
        // Read as the file it is when opened, never through a link put in its place since: one that is
        // no file any more is passed over, as a link that leads out of the skill is.
        content = dir.read_entry(name, static_cast<std::size_t>(budget));
    } catch (const FileError& error) {
        if (changed_kind(error.code())) {
            return;
        }
        if (error.code() == EFBIG) {
            throw Error("skill is too large to import (maximum 5 MiB)");
        }
        throw Error("can't read " + walk.place.path + ": " + error.root_cause());
    }
    walk.total_bytes += content.size();
    walk.files.push_back({walk.place.relative, std::move(content)});
}

// The link `name` of `dir`, which `walk.place` names: the one entry looked through, and only where it
// stays inside the skill. What it leads to is reached from the skill folder, name by name without
// following a link, so what is read is where the link led when it was judged, never what another
// link put on the way since leads to.
void take_link(Walk& walk, const DirHandle& dir, const std::string& name) {
    const WalkPlace& place = walk.place;
    std::string target = resolve_link(walk.fs, dir, name, place.path, place.canonical);
    if (!is_within(target, walk.root)) {
        return;
    }
    // A folder entered before (the skill folder itself among them) is not read again.
    const std::size_t number = walk.folders.at(walk.root, target);
    if (walk.folders.entered(number)) {
        return;
    }
    std::unique_ptr<DirHandle> way;  // the last folder on the way down, which holds the target
    const DirHandle* holder = walk.top.get();
    std::string last;
    FileType type = FileType::Missing;
    std::unique_ptr<DirHandle> folder;
    try {
        std::string_view below = std::string_view(target).substr(walk.root == "/" ? 0 : walk.root.size());
        for (std::size_t slash = below.find('/', 1); slash != std::string_view::npos; slash = below.find('/', 1)) {
            way = holder->enter(std::string(below.substr(1, slash - 1)));
            holder = way.get();
            below.remove_prefix(slash);
        }
        last = below.substr(1);
        type = holder->info(last).type;
        if (type == FileType::Directory && !is_skipped_folder(name)) {
            folder = holder->enter(last);
        }
    } catch (const FileError& error) {
        // What the link led to when it was judged is not there as it was: passed over, as a link that
        // leads out of the skill is.
        if (!gone_since_judged(error.code())) {
            throw Error("can't read " + place.path + ": " + error.root_cause());
        }
        return;
    }
    if (type == FileType::Regular) {
        take_file(walk, *holder, last);
    } else if (folder != nullptr && walk.folders.enter(number)) {
        collect_linked_folder(walk, *folder, number, std::move(target));
    }
}

// The entry `name` of `dir`, listed as a folder, which `walk.place` names: entered as it is now, never
// through a link put in its place since. One that is a link by now is judged as a link; one that is
// something else by now is passed over, as a file that changed kind is.
void take_folder(Walk& walk, const DirHandle& dir, const std::string& name) {
    WalkPlace& place = walk.place;
    const std::size_t number = walk.folders.child(place.folder, name);
    if (!walk.folders.enter(number)) {
        return;
    }
    std::unique_ptr<DirHandle> folder;
    try {
        folder = dir.enter(name);
    } catch (const FileError& error) {
        if (error.code() != ENOTDIR && error.code() != ELOOP) {
            throw Error("can't read " + place.path + ": " + error.root_cause());
        }
    }
    if (folder == nullptr) {
        FileType now = FileType::Missing;
        try {
            now = dir.info(name).type;
        } catch (const FileError& error) {
            throw Error("can't read " + place.path + ": " + error.root_cause());
        }
        if (now == FileType::Symlink) {
            take_link(walk, dir, name);
        }
        return;
    }
    // A folder entered by its own name really lies at that name below where its parent really lies,
    // so only a link costs a resolution (resolving every folder on the way down, each resolution
    // looking at every level above it, cost N³ for a folder N levels deep).
    const std::size_t canonical_length = place.canonical.size();
    const std::size_t above = std::exchange(place.folder, number);
    append_name(place.canonical, name);
    collect_skill_files(walk, *folder);
    place.canonical.resize(canonical_length);
    place.folder = above;
}

// Reads the folder `dir`, which `walk.place` names. Each folder is reached from the one above it, not
// from the root.
void collect_skill_files(Walk& walk, const DirHandle& dir) {
    WalkPlace& place = walk.place;
    std::vector<DirEntry> entries;
    try {
        entries = dir.list();
    } catch (const FileError& error) {
        throw Error("can't read " + place.path + ": " + error.root_cause());
    }
    // The listing comes sorted by name in byte order, which fixes the walk's order.
    for (const DirEntry& entry : entries) {
        if (!is_valid_utf8(entry.name)) {
            throw Error("skill contains a path that isn't valid UTF-8");
        }
        if (entry.name.front() == '.') {
            continue;
        }
        const EnteredName entered(place, entry.name);
        // What the listing says an entry is, it is: only a link is looked through.
        if (entry.type == FileType::Symlink) {
            take_link(walk, dir, entry.name);
        } else if (entry.type == FileType::Directory) {
            if (!is_skipped_folder(entry.name)) {
                take_folder(walk, dir, entry.name);
            }
        } else if (entry.type == FileType::Regular) {
            take_file(walk, dir, entry.name);
        }
    }
}

}  // namespace

std::map<std::string, std::string> read_local_skill_bundle(const FileSystem& fs, const std::string& given) {
    const std::string resolved =
        canonical(fs, given, [&](const char* reason) { return "can't read skill path " + given + ": " + reason; });
    std::string skill_folder;
    const FileInfo info = fs.info_following(resolved);
    if (info.type == FileType::Regular) {
        const std::size_t slash = resolved.rfind('/');
        if (resolved.substr(slash == std::string::npos ? 0 : slash + 1) != "SKILL.md") {
            throw Error("skill file must be named SKILL.md; pass that file or its containing directory");
        }
        if (slash == std::string::npos) {
            throw Error("SKILL.md has no containing directory");
        }
        skill_folder = slash == 0 ? "/" : resolved.substr(0, slash);
    } else if (info.type == FileType::Directory) {
        skill_folder = resolved;
    } else {
        throw Error("skill path must be a directory or SKILL.md file");
    }
    if (fs.info_following(join_path(skill_folder, "SKILL.md")).type != FileType::Regular) {
        throw Error("skill directory has no SKILL.md at its top level");
    }
    const std::string root = canonical(fs, skill_folder, [](const char* reason) {
        return std::string("can't resolve skill directory: ") + reason;
    });
    Walk walk(fs, root);
    walk.place = {skill_folder, root, {}, 0};
    try {
        walk.top = fs.open_dir(skill_folder);
    } catch (const FileError& error) {
        throw Error("can't read " + skill_folder + ": " + error.root_cause());
    }
    collect_skill_files(walk, *walk.top);
    if (walk.files.empty()) {
        throw Error("skill directory had no readable files");
    }
    std::map<std::string, std::string> bundle;
    for (const auto& file : walk.files) {
        bundle[file.relative_path] = encode_base64(file.content);
    }
    return bundle;
}

}  // namespace tolv
