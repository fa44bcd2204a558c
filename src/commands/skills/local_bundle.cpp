#include "commands/skills/local_bundle.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dir_handle.h"
#include "core/encoding/base64.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

struct SkillFileEntry {
    std::string relative_path;
    std::string content;
};

struct Walk {
    const FileSystem& fs;
    std::string root;  // canonical
    std::set<std::string> visited;
    std::vector<SkillFileEntry> files;
    std::uint64_t total_bytes = 0;
};

std::string join(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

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
    const std::string from = !target.empty() && target.front() == '/' ? target : join(canonical_folder, target);
    return canonical(fs, from, [&](const char* reason) { return describe(reason); });
}

// Reads `folder`, the entry `name` of `parent` (none: the skill folder itself). `canonical_folder` is
// where it really lies: a folder entered by its own name lies at that name below it, so only a link
// costs a resolution (resolving every folder on the way down, each resolution looking at every level
// above it, cost N³ for a folder N levels deep), and each folder is reached from the one above it, not
// from the root.
void collect_skill_files(Walk& walk, const DirHandle* parent, const std::string& name, const std::string& folder,
                         const std::string& canonical_folder, const std::string& prefix) {
    std::unique_ptr<DirHandle> dir;
    std::vector<DirEntry> entries;
    try {
        dir = parent != nullptr ? parent->enter(name) : open_dir_handle(walk.fs, folder);
        entries = dir->list();
    } catch (const FileError& error) {
        throw Error("can't read " + folder + ": " + error.root_cause());
    }
    // The listing comes sorted by name in byte order, which fixes the walk's order.
    for (const DirEntry& entry : entries) {
        if (!is_valid_utf8(entry.name)) {
            throw Error("skill contains a path that isn't valid UTF-8");
        }
        if (entry.name.front() == '.') {
            continue;
        }
        const std::string relative = prefix.empty() ? entry.name : prefix + "/" + entry.name;
        const std::string path = join(folder, entry.name);
        // The one walk that looks through links: only those that stay inside the skill are followed.
        std::string canonical;
        if (entry.type == FileType::Symlink) {
            canonical = resolve_link(walk.fs, path, canonical_folder);
            if (!is_within(canonical, walk.root)) {
                continue;
            }
        }
        const FileInfo info = dir->info_following(entry.name);
        if (info.type == FileType::Directory) {
            if (is_skipped_folder(entry.name)) {
                continue;
            }
            if (entry.type != FileType::Symlink) {
                canonical = join(canonical_folder, entry.name);
            }
            if (!walk.visited.insert(canonical).second) {
                continue;
            }
            collect_skill_files(walk, dir.get(), entry.name, path, canonical, relative);
        } else if (info.type == FileType::Regular) {
            if (walk.files.size() >= kMaxImportFiles) {
                throw Error("skill is too large to import (maximum " + std::to_string(kMaxImportFiles) + " files)");
            }
            // Read no more than the budget left (plus the one byte that shows it is exceeded), so a huge
            // file costs no memory.
            const std::uint64_t budget = kMaxImportBytes - walk.total_bytes;
            std::string content;
            try {
                content = dir->read_all(entry.name, static_cast<std::size_t>(budget));
            } catch (const FileError& error) {
                if (error.code() == EFBIG) {
                    throw Error("skill is too large to import (maximum 5 MiB)");
                }
                throw Error("can't read " + path + ": " + error.root_cause());
            }
            walk.total_bytes += content.size();
            walk.files.push_back({relative, std::move(content)});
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
    if (fs.info_following(join(skill_folder, "SKILL.md")).type != FileType::Regular) {
        throw Error("skill directory has no SKILL.md at its top level");
    }
    const std::string root = canonical(fs, skill_folder, [](const char* reason) {
        return std::string("can't resolve skill directory: ") + reason;
    });
    Walk walk{fs, root, {root}, {}, 0};
    collect_skill_files(walk, nullptr, {}, skill_folder, root, "");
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
