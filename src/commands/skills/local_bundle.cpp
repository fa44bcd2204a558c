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

// Where the link at `path`, an entry of the folder that really lies at `canonical_folder`, leads. Its
// target is resolved from that folder: resolving the link's own path would look again at every level
// above it.
std::string resolve_link(const FileSystem& fs, const std::string& path, const std::string& canonical_folder) {
    const auto describe = [&](const std::string& reason) { return "can't resolve " + path + ": " + reason; };
    std::string target;
    try {
        target = fs.read_link(path);
    } catch (const FileError& error) {
        throw Error(describe(error.root_cause()));
    }
    const std::string from = !target.empty() && target.front() == '/' ? target : join_path(canonical_folder, target);
    return canonical(fs, from, [&](const char* reason) { return describe(reason); });
}

// Reads the folder `walk.place` names, the entry `name` of `parent` (none: the skill folder itself).
// A folder entered by its own name really lies at that name below where its parent really lies, so
// only a link costs a resolution (resolving every folder on the way down, each resolution looking at
// every level above it, cost N³ for a folder N levels deep), and each folder is reached from the one
// above it, not from the root.
void collect_skill_files(Walk& walk, const DirHandle* parent, const std::string& name) {
    WalkPlace& place = walk.place;
    std::unique_ptr<DirHandle> dir;
    std::vector<DirEntry> entries;
    try {
        dir = parent != nullptr ? parent->enter(name) : open_dir_handle(walk.fs, place.path);
        entries = dir->list();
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
        // The one walk that looks through links: only those that stay inside the skill are followed.
        std::string link_target;
        if (entry.type == FileType::Symlink) {
            link_target = resolve_link(walk.fs, place.path, place.canonical);
            if (!is_within(link_target, walk.root)) {
                continue;
            }
        }
        // What the listing says an entry is, it is; only a link is looked through.
        const FileType type = entry.type == FileType::Symlink ? dir->info_following(entry.name).type : entry.type;
        if (type == FileType::Directory) {
            if (is_skipped_folder(entry.name)) {
                continue;
            }
            const std::size_t canonical_length = place.canonical.size();
            const std::size_t parent_folder = place.folder;
            std::string folder_canonical;
            if (entry.type == FileType::Symlink) {
                place.folder = walk.folders.at(walk.root, link_target);
                folder_canonical = std::exchange(place.canonical, std::move(link_target));
            } else {
                place.folder = walk.folders.child(parent_folder, entry.name);
                append_name(place.canonical, entry.name);
            }
            if (walk.folders.enter(place.folder)) {
                collect_skill_files(walk, dir.get(), entry.name);
            }
            place.folder = parent_folder;
            if (entry.type == FileType::Symlink) {
                place.canonical = std::move(folder_canonical);
            } else {
                place.canonical.resize(canonical_length);
            }
        } else if (type == FileType::Regular) {
            if (walk.files.size() >= kMaxImportFiles) {
                throw Error("skill is too large to import (maximum " + std::to_string(kMaxImportFiles) + " files)");
            }
            // Read no more than the budget left (plus the one byte that shows it is exceeded), so a huge
            // file costs no memory.
            const std::uint64_t budget = kMaxImportBytes - walk.total_bytes;
            std::string content;
            try {
                // An entry listed as a file is read as the file it is when opened, never through a link
                // put in its place since: one that is no file any more is passed over, as a link that
                // leads out of the skill is.
                content = entry.type == FileType::Symlink
                              ? dir->read_all(entry.name, static_cast<std::size_t>(budget))
                              : dir->read_entry(entry.name, static_cast<std::size_t>(budget));
            } catch (const FileError& error) {
                if (entry.type != FileType::Symlink && changed_kind(error.code())) {
                    continue;
                }
                if (error.code() == EFBIG) {
                    throw Error("skill is too large to import (maximum 5 MiB)");
                }
                throw Error("can't read " + place.path + ": " + error.root_cause());
            }
            walk.total_bytes += content.size();
            walk.files.push_back({place.relative, std::move(content)});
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
    collect_skill_files(walk, nullptr, {});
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
