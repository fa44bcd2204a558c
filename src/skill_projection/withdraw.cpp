#include "skill_projection/withdraw.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>

#include "core/clock.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/output/unicode_text.h"
#include "skill_projection/bundle.h"
#include "skill_projection/host_folders.h"
#include "skill_projection/install.h"

namespace tolv {
namespace {

constexpr std::size_t kWithdrawMarkerCap = std::size_t{1} << 20;
// A kept folder's name stays well inside the 255 bytes a name may have, with its time and count.
constexpr std::size_t kKeptNameCap = 200;

std::string parent_dir(const std::string& path) {
    const std::string parent = path_parent(path);
    return parent.empty() ? "." : parent;
}

// "20250102T030405Z": letters in it, so that no kept name reads as an aside name.
std::string utc_stamp(const Clock& clock) {
    using namespace std::chrono;
    const auto now = floor<seconds>(clock.now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

// The name the copy had in the host's folder: an aside entry's target, "skill" for a name that is no
// text.
std::string entry_name(const std::string& path) {
    std::string_view name = path_file_name(path);
    if (const auto target = aside_name_target(name)) {
        name = *target;
    }
    return name.empty() || !is_valid_utf8(name) ? std::string("skill") : std::string(name);
}

std::string cut_at_char_boundary(const std::string& text, std::size_t cap) {
    std::size_t end = std::min(text.size(), cap);
    while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

// What a copy to another file system takes: one file at a time, whole in memory.
constexpr std::size_t kCopyFileCap = std::size_t{64} << 20;

struct TreeEntry {
    std::string relative;
    FileType type;
    unsigned mode;
    std::uint64_t size;
};

// Everything under `source`, each folder before what it holds. Throws `Error` naming the first entry
// no copy takes (a FIFO, a socket, a device, a file beyond the cap) before anything is written, and
// `FileError` when a folder cannot be listed.
std::vector<TreeEntry> copyable_tree(const FileSystem& fs, const std::string& source) {
    std::vector<TreeEntry> tree;
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        const std::string prefix = std::move(pending.back());
        pending.pop_back();
        for (const DirEntry& entry : fs.list(prefix.empty() ? source : path_join(source, prefix))) {
            const std::string relative = prefix.empty() ? entry.name : prefix + "/" + entry.name;
            const std::string path = path_join(source, relative);
            // Such a path names nothing to the system: it would read as gone.
            if (path.size() >= PATH_MAX) {
                throw Error(path + " cannot be copied to another file system: its path is too long");
            }
            const FileInfo info = fs.info(path);
            if (info.type == FileType::Missing) {
                throw Error(path + " went away while it was being copied");
            }
            if (info.type == FileType::Other) {
                throw Error(path + " cannot be copied to another file system: it is a FIFO, a socket or a device");
            }
            if (info.type == FileType::Regular && info.size > kCopyFileCap) {
                throw Error(path + " cannot be copied to another file system: it is larger than 64 MiB");
            }
            tree.push_back({relative, info.type, info.mode & 0777, info.size});
            if (info.type == FileType::Directory) {
                pending.push_back(relative);
            }
        }
    }
    return tree;
}

// A folder of the copy is filled after it is made, so its owner may always write it; the rest of its
// bits are the original's.
unsigned copied_folder_mode(unsigned mode) {
    return (mode & 0777) | 0700;
}

// A copy of `source` at `destination` as the user left it: each file with its own permission bits
// (the umask may narrow them, never widen), links as links. Throws `Error`.
void copy_edited_tree(FileSystem& fs, const std::string& source, const std::string& destination) {
    const std::vector<TreeEntry> tree = copyable_tree(fs, source);
    fs.make_dirs(destination, copied_folder_mode(fs.info(source).mode));
    for (const TreeEntry& entry : tree) {
        const std::string from = path_join(source, entry.relative);
        const std::string to = path_join(destination, entry.relative);
        with_context([&] { return "copying " + from; },
                     [&] {
                         switch (entry.type) {
                             case FileType::Directory: fs.make_dirs(to, copied_folder_mode(entry.mode)); break;
                             case FileType::Symlink: fs.make_symlink(fs.read_link(from), to); break;
                             default: fs.write_file(to, fs.read_all(from, kCopyFileCap), entry.mode, true); break;
                         }
                     });
    }
}

// Across file systems (a host folder moved to another disk) no rename reaches the kept place: the
// copy is written there under a staging name and renamed into place; the caller removes the original
// once the copy is kept. A copy that cannot be whole is not made.
void copy_across(ProjectionIo& io, const std::string& path, const std::string& dir, const std::string& kept) {
    remove_ended_runs_entries(io.fs, dir, aside_name_pid, runs_under_way(io), io.clock.now(), [&](const std::string& left) { remove_host_entry(io.fs, left); });
    const std::string staging = path_join(dir, aside_name(kept, kStagingInfix, aside_stamp(io.clock)));
    try {
        copy_edited_tree(io.fs, path, staging);
        io.fs.rename(staging, kept, RenameMode::NoReplace);
    } catch (...) {
        // Whatever failed (out of memory too), the staging folder goes with it.
        try {
            remove_host_entry(io.fs, staging);
        } catch (...) {
            // The copy's error is the one to report; the next keep here sweeps the rest.
        }
        throw;
    }
}

// Whether `name` is one a keep gives a copy whose kept name begins with `base`: "{base}-{UTC time}",
// then "-{n}" when that was taken.
bool is_kept_name(std::string_view name, std::string_view base) {
    const auto digits = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!name.starts_with(base) || name.substr(base.size()).size() < 17 || name[base.size()] != '-') {
        return false;
    }
    const std::string_view stamp = name.substr(base.size() + 1, 16);
    const std::string_view rest = name.substr(base.size() + 17);
    return digits(stamp.substr(0, 8)) && stamp[8] == 'T' && digits(stamp.substr(9, 6)) && stamp[15] == 'Z' &&
           (rest.empty() || (rest.front() == '-' && digits(rest.substr(1))));
}

// What two copies are compared by: every entry but the copy marker, in the order of their paths.
std::vector<TreeEntry> compared_tree(const FileSystem& fs, const std::string& copy) {
    std::vector<TreeEntry> tree = copyable_tree(fs, copy);
    std::erase_if(tree, [](const TreeEntry& entry) { return entry.relative == kCopyMarkerName; });
    std::sort(tree.begin(), tree.end(), [](const TreeEntry& a, const TreeEntry& b) { return a.relative < b.relative; });
    return tree;
}

// Whether the two copies hold the same folders, links and files, each file with the same content.
// Throws `Error` when one cannot be read.
bool same_copies(const FileSystem& fs, const std::string& a, const std::string& b) {
    const std::vector<TreeEntry> left = compared_tree(fs, a);
    const std::vector<TreeEntry> right = compared_tree(fs, b);
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        const TreeEntry& one = left[i];
        const TreeEntry& other = right[i];
        if (one.relative != other.relative || one.type != other.type) {
            return false;
        }
        const std::string from = path_join(a, one.relative);
        const std::string to = path_join(b, other.relative);
        if (one.type == FileType::Symlink && fs.read_link(from) != fs.read_link(to)) {
            return false;
        }
        if (one.type == FileType::Regular &&
            (one.size != other.size || fs.read_all(from, kCopyFileCap) != fs.read_all(to, kCopyFileCap))) {
            return false;
        }
    }
    return true;
}

// The kept copy of the edited copy at `path` that a keep across file systems made before it was cut
// short, the original not yet gone: a folder in the host's kept place under a name a keep of it
// gives (`base`), holding what the original holds. None when there is none, or none can be read.
std::optional<std::string> copy_kept_already(const FileSystem& fs, const std::string& path, const std::string& dir,
                                             std::string_view base) {
    try {
        for (const DirEntry& entry : fs.list(dir)) {
            const std::string kept = path_join(dir, entry.name);
            if (entry.type == FileType::Directory && is_kept_name(entry.name, base) && same_copies(fs, path, kept)) {
                return kept;
            }
        }
    } catch (const Error&) {
        // The copy is made again, which reports what cannot be read.
    }
    return std::nullopt;
}

// Whether the run told already of an edited copy at `path` that it did not keep or waits for.
bool told_not_kept(const ProjectionIo& io, const std::string& path) {
    return std::any_of(io.unkept_copies.begin(), io.unkept_copies.end(),
                       [&](const UnkeptCopy& unkept) { return unkept.path == path; }) ||
           std::any_of(io.waiting_copies.begin(), io.waiting_copies.end(),
                       [&](const WaitingCopy& waiting) { return waiting.path == path; });
}

// An edited copy that could not be kept stays where it is, told once a run (the first cause counts).
void record_unkept_copy(ProjectionIo& io, const std::string& path, const std::string& entry, std::string message) {
    if (!told_not_kept(io, path)) {
        io.unkept_copies.push_back({read_skill_md_name(io.fs, path).value_or(entry), entry, path, std::move(message)});
    }
}

// The entry under the aside name an ended run leaves, so that the next run tries it at once: its
// path, or the one it had when the rename fails (then it waits for the age limit as a killed run's).
std::string leave_for_next_run(ProjectionIo& io, const std::string& path) {
    try {
        return rename_aside(io, path, parent_dir(path), [&](const std::string& stamp) {
            return ended_run_aside_name(path_file_name(path), stamp);
        });
    } catch (const Error&) {
        return path;
    }
}

// The text with every mention of `from` naming `to`: the error of a keep names the copy (or what it
// holds) where it was when the step failed, and the user looks for it where it was set aside. The
// keep's messages name nothing else under the copy's folder, so each mention is of the copy.
std::string moved_in_text(const std::string& text, const std::string& from, const std::string& to) {
    if (from == to || from.empty()) {
        return text;
    }
    std::string moved;
    std::size_t start = 0;
    for (std::size_t found = text.find(from); found != std::string::npos; found = text.find(from, start)) {
        moved.append(text, start, found - start).append(to);
        start = found + from.size();
    }
    return moved.append(text, start);
}

// "14:05": the first minute of local time at or after `at`, with its date ("2026-01-16 00:05") when
// that is not today's.
std::string local_minute_at_or_after(const Clock& clock, std::chrono::system_clock::time_point at) {
    using namespace std::chrono;
    const auto local = ceil<minutes>(at + clock.utc_offset(at));
    const auto day = floor<days>(local);
    const hh_mm_ss time{local - day};
    const auto now = clock.now();
    char text[48];
    if (day == floor<days>(now + clock.utc_offset(now))) {
        std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(time.hours().count()),
                      static_cast<int>(time.minutes().count()));
    } else {
        const year_month_day date{day};
        std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d", static_cast<int>(date.year()),
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                      static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()));
    }
    return text;
}

// The step as its errors name it: "keeping your edited copy of alpha in {kept folder of the host}".
std::string keep_step(const std::string& entry, const std::string& dir) {
    return "keeping your edited copy of " + entry + " in " + dir;
}

void keep_edited_copy(ProjectionIo& io, const std::string& path, std::string_view host_id, UnkeptCopyStays stays) {
    const std::string dir = path_join(kept_edits_dir(io.env), host_id);
    const std::string entry = entry_name(path);
    std::string kept;
    bool copied = false;
    try {
        with_context([&] { return keep_step(entry, dir); },
                     [&] {
                         io.fs.make_dirs(dir, 0755);
                         const std::string base = cut_at_char_boundary(entry, kKeptNameCap);
                         const std::string stamped = base + "-" + utc_stamp(io.clock);
                         kept = path_join(dir, stamped);
                         for (int n = 2; io.fs.info(kept).exists(); ++n) {
                             kept = path_join(dir, stamped + "-" + std::to_string(n));
                         }
                         try {
                             io.fs.rename(path, kept, RenameMode::NoReplace);
                         } catch (const FileError& error) {
                             if (error.code() != EXDEV) {
                                 throw;
                             }
                             // A keep killed once its copy was in place left the original: the copy is
                             // kept already, and only the original is left to go.
                             if (auto already = copy_kept_already(io.fs, path, dir, base)) {
                                 kept = std::move(*already);
                             } else {
                                 copy_across(io, path, dir, kept);
                             }
                             copied = true;
                         }
                     });
    } catch (const Error& error) {
        const auto pid = aside_name_pid(path_file_name(path));
        const bool leave = pid ? *pid != kEndedRunPid : stays == UnkeptCopyStays::SetAside;
        const std::string where = leave ? leave_for_next_run(io, path) : path;
        record_unkept_copy(io, where, entry, moved_in_text(error.chain(), path, where));
        return;
    }
    try {
        io.fs.remove(path_join(kept, kCopyMarkerName));
    } catch (const Error&) {
        // Kept all the same: nothing looks for managed copies under the skills home.
    }
    io.kept_copies.push_back({read_skill_md_name(io.fs, kept).value_or(entry), entry, kept});
    if (copied) {
        // The original goes; an interrupt meanwhile leaves it to the next run at once, which finds its
        // copy kept.
        discard_host_entry(io, path, true);
    }
}

SkillHostProjectionIssue kept_copy_issue(const KeptCopy& kept) {
    return {kept.skill_name, kept.entry, kept.entry, "modified_copy_kept", kept.path};
}

SkillHostProjectionIssue unkept_copy_issue(const UnkeptCopy& unkept) {
    return {unkept.skill_name, unkept.entry, unkept.entry, "modified_copy_not_kept", std::nullopt, unkept.path,
            unkept.message};
}

SkillHostProjectionIssue waiting_copy_issue(const WaitingCopy& waiting) {
    return {waiting.skill_name, waiting.entry, waiting.entry, "modified_copy_waiting", std::nullopt, waiting.path,
            waiting.message};
}

}  // namespace

std::string kept_edits_dir(const Env& env) {
    return path_join(path_join(resolve_skills_home(env), "skill-projections"), "kept-edits");
}

bool copy_was_edited(const FileSystem& fs, const std::string& copy) {
    if (fs.info(copy).type != FileType::Directory || fs.info(path_join(copy, "SKILL.md")).type != FileType::Regular) {
        return false;
    }
    std::optional<ManagedCopyMarker> marker;
    try {
        marker = parse_managed_copy_marker(fs.read_all(path_join(copy, kCopyMarkerName), kWithdrawMarkerCap));
    } catch (const Error&) {
        return false;
    }
    if (!marker || !marker->source_fingerprint) {
        return false;
    }
    SkillBundle files;
    std::size_t bytes = 0;
    std::vector<std::pair<std::string, std::string>> pending{{copy, ""}};
    try {
        while (!pending.empty()) {
            const auto [dir, prefix] = pending.back();
            pending.pop_back();
            for (const DirEntry& entry : fs.list(dir)) {
                const std::string relative = prefix.empty() ? entry.name : prefix + "/" + entry.name;
                if (entry.type == FileType::Directory) {
                    pending.emplace_back(path_join(dir, entry.name), relative);
                    continue;
                }
                if (relative == kCopyMarkerName) {
                    continue;
                }
                const FileInfo info = fs.info(path_join(dir, entry.name));
                bytes += info.size;
                if (entry.type != FileType::Regular || files.size() == kMaxBundleFiles || bytes > kMaxBundleBytes) {
                    return true;
                }
                files.push_back({relative, fs.read_all(path_join(dir, entry.name), kMaxBundleBytes)});
            }
        }
    } catch (const Error&) {
        return true;
    }
    return compute_skill_fingerprint(files) != *marker->source_fingerprint;
}

void withdraw_managed_copy(ProjectionIo& io, const std::string& path, std::string_view host_id,
                           UnkeptCopyStays stays) {
    if (copy_was_edited(io.fs, path)) {
        keep_edited_copy(io, path, host_id, stays);
    } else {
        discard_host_entry(io, path);
    }
}

SetAsideEntry set_aside(ProjectionIo& io, const std::string& path, const std::string& dir, bool holds_edit,
                        const std::function<std::string(const std::string&)>& name_for) {
    // Renamed and recorded in one step, so that no interrupt falls between them.
    const SignalsDeferred deferred;
    SetAsideEntry aside{rename_aside(io, path, dir, name_for), {}};
    if (holds_edit) {
        aside.held = HeldAsideEntry(aside.path, ended_run_aside_path(aside.path));
    }
    return aside;
}

void discard_host_entry(ProjectionIo& io, const std::string& path, bool holds_edit) {
    SetAsideEntry doomed{path, {}};
    if (!aside_name_pid(path_file_name(path))) {
        doomed = set_aside(io, path, parent_dir(path), holds_edit,
                           [&](const std::string& stamp) { return aside_name(path, kRemovedInfix, stamp); });
    }
    remove_host_entry(io.fs, doomed.path);
}

void remove_dead_aside_entries(ProjectionIo& io, const std::string& skills_dir, std::string_view host_id) {
    std::vector<std::string> taken;
    const auto take = [&](const std::string& path) {
        taken.push_back(path);
        if (!told_not_kept(io, path)) {
            withdraw_managed_copy(io, path, host_id);
        }
    };
    remove_ended_runs_entries(io.fs, skills_dir, aside_name_pid, runs_under_way(io), io.clock.now(), take);
    std::vector<DirEntry> entries;
    try {
        entries = io.fs.list(skills_dir);
    } catch (const Error&) {
        return;
    }
    for (const DirEntry& entry : entries) {
        const std::string path = path_join(skills_dir, entry.name);
        const auto pid = aside_name_pid(entry.name);
        if (!pid || std::find(taken.begin(), taken.end(), path) != taken.end() || told_not_kept(io, path)) {
            continue;
        }
        // An ended run left it: no run is under way with it anywhere.
        if (*pid == kEndedRunPid) {
            try {
                take(path);
            } catch (const Error&) {
                // Left for a later run.
            }
            continue;
        }
        // An entry of a run that is over which the sweep passed by, being young, still holds the
        // user's work, hidden from them under its aside name: it is told, and when it will be taken.
        if (runs_under_way(io)(*pid) || !copy_was_edited(io.fs, path)) {
            continue;
        }
        const std::string name = entry_name(path);
        const auto modified = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::nanoseconds(io.fs.info(path).modified_ns)));
        io.waiting_copies.push_back({read_skill_md_name(io.fs, path).value_or(name), name, path,
                                     "Your edited copy of " + name + ", set aside at " + path +
                                         " by a run that may still be under way, is kept by a run after " +
                                         local_minute_at_or_after(io.clock, modified + kLeftoverAgeLimit) + "."});
    }
}

bool holds_copies_not_kept(const ProjectionIo& io, const std::string& skills_dir) {
    const auto in_folder = [&](const auto& copy) { return same_path(path_parent(copy.path), skills_dir); };
    return std::any_of(io.unkept_copies.begin(), io.unkept_copies.end(), in_folder) ||
           std::any_of(io.waiting_copies.begin(), io.waiting_copies.end(), in_folder);
}

WithdrawalCounts withdrawal_counts(const ProjectionIo& io) {
    return {io.kept_copies.size(), io.unkept_copies.size(), io.waiting_copies.size()};
}

std::vector<SkillHostProjectionIssue> withdrawal_issues(const ProjectionIo& io, const WithdrawalCounts& from,
                                                       const WithdrawalCounts& to) {
    std::vector<SkillHostProjectionIssue> issues;
    for (std::size_t i = from.kept; i < to.kept; ++i) {
        issues.push_back(kept_copy_issue(io.kept_copies[i]));
    }
    for (std::size_t i = from.unkept; i < to.unkept; ++i) {
        issues.push_back(unkept_copy_issue(io.unkept_copies[i]));
    }
    for (std::size_t i = from.waiting; i < to.waiting; ++i) {
        issues.push_back(waiting_copy_issue(io.waiting_copies[i]));
    }
    return issues;
}

std::vector<SkillHostProjectionIssue> withdrawal_issues(const ProjectionIo& io, const WithdrawalCounts& from) {
    return withdrawal_issues(io, from, withdrawal_counts(io));
}

bool tells_copy_not_kept(const SkillHostProjectionIssue& issue) {
    return issue.reason == "modified_copy_not_kept" || issue.reason == "modified_copy_waiting";
}

}  // namespace tolv
