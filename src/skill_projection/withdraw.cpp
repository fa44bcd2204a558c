#include "skill_projection/withdraw.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "core/clock.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/output/unicode_text.h"
#include "skill_projection/apply.h"
#include "skill_projection/bundle.h"
#include "skill_projection/host_folders.h"
#include "skill_projection/install.h"

namespace tolv {
namespace {

constexpr std::size_t kMarkerCap = std::size_t{1} << 20;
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

// Across file systems (a host folder moved to another disk) no rename reaches the kept place: the
// copy is written there under a staging name, renamed into place, and only then the original goes.
// Files and folders are copied; a link the user put in the copy is not.
void copy_across(ProjectionIo& io, const std::string& path, const std::string& dir, const std::string& kept) {
    remove_ended_runs_entries(io.fs, dir, aside_name_pid, runs_under_way(io), io.clock.now(), [&](const std::string& left) { remove_host_entry(io.fs, left); });
    const std::string staging = path_join(dir, aside_name(kept, kStagingInfix, aside_stamp(io.clock)));
    try {
        copy_skill_tree(io.fs, path, staging);
        io.fs.rename(staging, kept, RenameMode::NoReplace);
    } catch (const Error&) {
        try {
            remove_host_entry(io.fs, staging);
        } catch (const Error&) {
            // The copy's error is the one to report; the next keep here sweeps the rest.
        }
        throw;
    }
    discard_host_entry(io, path);
}

void keep_edited_copy(ProjectionIo& io, const std::string& path, std::string_view host_id) {
    const std::string dir = path_join(kept_edits_dir(io.env), host_id);
    io.fs.make_dirs(dir, 0755);
    const std::string entry = entry_name(path);
    const std::string base = cut_at_char_boundary(entry, kKeptNameCap) + "-" + utc_stamp(io.clock);
    std::string kept = path_join(dir, base);
    for (int n = 2; io.fs.info(kept).exists(); ++n) {
        kept = path_join(dir, base + "-" + std::to_string(n));
    }
    try {
        io.fs.rename(path, kept, RenameMode::NoReplace);
    } catch (const FileError& error) {
        if (error.code() != EXDEV) {
            throw;
        }
        copy_across(io, path, dir, kept);
    }
    try {
        io.fs.remove(path_join(kept, kCopyMarkerName));
    } catch (const Error&) {
        // Kept all the same: nothing looks for managed copies under the skills home.
    }
    io.kept_copies.push_back({read_skill_md_name(io.fs, kept).value_or(entry), entry, kept});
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
        marker = parse_managed_copy_marker(fs.read_all(path_join(copy, kCopyMarkerName), kMarkerCap));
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

void withdraw_managed_copy(ProjectionIo& io, const std::string& path, std::string_view host_id) {
    if (copy_was_edited(io.fs, path)) {
        keep_edited_copy(io, path, host_id);
    } else {
        discard_host_entry(io, path);
    }
}

void discard_host_entry(ProjectionIo& io, const std::string& path) {
    std::string doomed = path;
    if (!aside_name_pid(path_file_name(path))) {
        doomed = rename_aside(io, path, parent_dir(path),
                              [&](const std::string& stamp) { return aside_name(path, kRemovedInfix, stamp); });
    }
    remove_host_entry(io.fs, doomed);
}

void remove_dead_aside_entries(ProjectionIo& io, const std::string& skills_dir, std::string_view host_id) {
    remove_ended_runs_entries(io.fs, skills_dir, aside_name_pid, runs_under_way(io), io.clock.now(),
                              [&](const std::string& path) { withdraw_managed_copy(io, path, host_id); });
}

SkillHostProjectionIssue kept_copy_issue(const KeptCopy& kept) {
    return {kept.skill_name, kept.entry, kept.entry, "modified_copy_kept", kept.path};
}

std::vector<SkillHostProjectionIssue> kept_copy_issues(const std::vector<KeptCopy>& kept, std::size_t first) {
    std::vector<SkillHostProjectionIssue> issues;
    for (std::size_t i = first; i < kept.size(); ++i) {
        issues.push_back(kept_copy_issue(kept[i]));
    }
    return issues;
}

}  // namespace tolv
