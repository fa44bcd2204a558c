/*
 * Installs a set of skills by building a complete snapshot folder beside the projection root, with
 * the manifest written last, and then swapping it in with two renames: old root to a backup name,
 * snapshot to the root's name. The backup is deleted after the folder is synced, so a failed swap
 * can still put the old root back. Snapshot and backup names share one stamp format, from which a
 * later cleanup takes the process id of the run that made them. Reading the manifest back yields
 * none, rather than an error, when its text cannot be read or accepted, and fingerprints do not
 * depend on the order of a bundle's files.
 */
#include "skill_projection/install.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <set>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/context_messages.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/hash/sha256.h"
#include "core/json/bounded_json.h"
#include "core/json/formatted_lines.h"
#include "skill_projection/host_folders.h"

#include <unistd.h>

namespace tolv {
namespace {

// Names that rename_aside tries before it gives up: the sixteenth "already exists" is passed on to
// the caller.
constexpr int kAsideAttempts = 16;
// Both prefixes must begin with ".skills-active-", because remove_owned_projection_path throws for
// a name that does not.
constexpr std::string_view kSnapshotPrefix = ".skills-active-snapshot-";
constexpr std::string_view kBackupPrefix = ".skills-active-backup-";
constexpr std::size_t kManifestCap = 16 << 20;

// Component by component, a shorter component (or path) first.
bool path_less(const std::string& a, const std::string& b) {
    // Comparing components differs from comparing bytes: "a/b" sorts before "a-b" here because "a"
    // is a prefix of "a-b", while as plain text '-' would sort before '/'. The fingerprint depends
    // on this order.
    return lexical_components(a) < lexical_components(b);
}

// Takes a whole number from 0 to `max`, whether the JSON library stored it as signed or unsigned.
// A negative number, a fraction or a float such as 1.0 gives none.
std::optional<std::uint64_t> unsigned_value(const Json& value, std::uint64_t max) {
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= max) {
        return value.get<std::uint64_t>();
    }
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0 &&
        static_cast<std::uint64_t>(value.get<std::int64_t>()) <= max) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    return std::nullopt;
}

std::optional<ProjectionManifest> parse_manifest(std::string_view text) {
    Json members = Json::array();
    Json root;
    try {
        root = parse_outside_json(text, members);
    } catch (const Error&) {
        return std::nullopt;
    }
    if (!root.is_object()) {
        return std::nullopt;
    }
    // The parsed object holds a name once, so a repeated member would not show in `root`. The
    // separate member list reveals it, and a repeat refuses the manifest.
    std::set<std::string> seen;
    for (const Json& member : members) {
        if (!seen.insert(member[0].get<std::string>()).second) {
            return std::nullopt;
        }
    }
    ProjectionManifest manifest;
    const auto version = root.find("version");
    const auto count = root.find("skill_count");
    if (version == root.end() || count == root.end()) {
        return std::nullopt;
    }
    // The version limit makes the narrowing cast below lossless: 4294967296 is refused here
    // instead of turning into 0.
    const auto version_value = unsigned_value(*version, 0xFFFFFFFFu);
    const auto count_value = unsigned_value(*count, UINT64_MAX);
    if (!version_value || !count_value) {
        return std::nullopt;
    }
    manifest.version = static_cast<std::uint32_t>(*version_value);
    manifest.skill_count = *count_value;
    // A missing member and an explicit null both leave the fingerprint empty; another type that is
    // not a string refuses the whole manifest.
    if (const auto it = root.find("catalog_fingerprint"); it != root.end() && !it->is_null()) {
        if (!it->is_string()) {
            return std::nullopt;
        }
        manifest.catalog_fingerprint = it->get<std::string>();
    }
    // The member may be absent, which leaves the map empty, but a null or a single value that is
    // not a string refuses the manifest.
    if (const auto it = root.find("skill_fingerprints"); it != root.end()) {
        if (!it->is_object()) {
            return std::nullopt;
        }
        for (const auto& [name, fingerprint] : it->items()) {
            if (!fingerprint.is_string()) {
                return std::nullopt;
            }
            manifest.skill_fingerprints[name] = fingerprint.get<std::string>();
        }
    }
    return manifest;
}

// Called while another failure is being handled. A snapshot that cannot be deleted keeps its
// prefixed name, by which remove_dead_projection_leftovers can find it later.
void remove_snapshot_quietly(FileSystem& fs, const std::string& snapshot, const std::string& destination_dir) {
    try {
        remove_owned_projection_path(fs, snapshot, destination_dir);
    } catch (...) {
        // The first error is the one reported.
    }
}

}  // namespace

std::string compute_skill_fingerprint(const SkillBundle& files) {
    // Pointers are sorted instead of the files, which leaves the caller's bundle untouched and
    // copies no contents.
    std::vector<const SkillBundleFile*> ordered;
    for (const auto& file : files) {
        ordered.push_back(&file);
    }
    std::sort(ordered.begin(), ordered.end(),
              [](const SkillBundleFile* a, const SkillBundleFile* b) { return path_less(a->path, b->path); });
    std::string input;
    for (const SkillBundleFile* file : ordered) {
        // Path, a zero byte, the length and then the content: the length marks where a file ends,
        // so bytes cannot shift between one file's content and the next path unnoticed. Path "a"
        // with content "hi" adds 1 + 1 + 8 + 2 = 12 bytes.
        input.append(file->path);
        input.push_back('\0');
        std::uint64_t length = file->content.size();
        // The length goes in low byte first, in eight bytes whatever the platform: 300 becomes 2C
        // 01 and six zero bytes. Another layout would change the fingerprints and no longer match
        // those in installed manifests.
        for (int i = 0; i < 8; ++i) {
            input.push_back(static_cast<char>(length & 0xFF));
            length >>= 8;
        }
        input.append(file->content);
    }
    const Sha256Digest digest = sha256(input);
    std::string hex;
    push_hex_bytes(hex, digest, digest.size());
    return hex;
}

std::string serialize_projection_manifest(const ProjectionManifest& manifest) {
    Json object = Json::object();
    object["version"] = manifest.version;
    object["skill_count"] = manifest.skill_count;
    // Left out rather than written as null when there is none; parse_manifest reads both the same
    // way.
    if (manifest.catalog_fingerprint) {
        object["catalog_fingerprint"] = *manifest.catalog_fingerprint;
    }
    Json fingerprints = Json::object();
    for (const auto& [name, fingerprint] : manifest.skill_fingerprints) {
        fingerprints[name] = fingerprint;
    }
    object["skill_fingerprints"] = std::move(fingerprints);
    return object.dump(2) + "\n";
}

std::optional<ProjectionManifest> read_projection_manifest(const FileSystem& fs, const std::string& projection_root) {
    std::string text;
    try {
        text = fs.read_all(path_join(projection_root, kManifestName), kManifestCap);
    } catch (const Error&) {
        return std::nullopt;
    }
    auto manifest = parse_manifest(text);
    // The recorded count must match what the folder lists now: a manifest that says 3 over a root
    // that lists 2 counts as no manifest. The skill fingerprints are not compared with the files
    // here.
    if (!manifest || manifest->version != 1 ||
        manifest->skill_count != list_dir_sorted(fs, projection_root).size()) {
        return std::nullopt;
    }
    return manifest;
}

void remove_owned_projection_path(FileSystem& fs, const std::string& path, const std::string& destination_dir) {
    const std::string_view name = path_file_name(path);
    // The entry must sit directly in the destination, carry the prefix, and be the last component
    // of the normalised path as well. The emptiness test has to come before back(), which is
    // undefined on an empty list.
    if (!same_path(path_parent(path), destination_dir) || !name.starts_with(".skills-active-") ||
        lexical_components(path).empty() || lexical_components(path).back() != name) {
        throw Error("refusing to remove an unowned projection path: " + path);
    }
    // An entry that is already gone counts as removed, so a cleanup may run again over the same
    // path.
    if (!fs.info(path).exists()) {
        return;
    }
    remove_host_entry(fs, path);
}

void remove_dead_projection_leftovers(ProjectionIo& io, const std::string& destination_dir) {
    // Strips the prefix and reads the process id from the rest: ".skills-active-backup-4321-1700"
    // hands "4321-1700" to hidden_name_stamp_pid. A name with neither prefix gives none.
    const auto install_pid = [](std::string_view name) -> std::optional<std::int64_t> {
        for (const std::string_view prefix : {kSnapshotPrefix, kBackupPrefix}) {
            if (name.starts_with(prefix)) {
                return hidden_name_stamp_pid(name.substr(prefix.size()));
            }
        }
        return std::nullopt;
    };
    remove_ended_runs_entries(
        io.fs, destination_dir, install_pid, runs_under_way(io), io.clock.now(),
        [&](const std::string& path) { remove_owned_projection_path(io.fs, path, destination_dir); });
}

std::string aside_stamp(const Clock& clock) {
    static std::int64_t last = -1;
    const auto since_epoch = clock.now().time_since_epoch();
    std::int64_t nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    // Steps past the last value when the clock stands still or goes back: readings of 500, 500 and
    // 300 give 500, 501 and 502. A time before the epoch counts as 0. The static value has no
    // lock, so calls must not overlap.
    nanos = std::max<std::int64_t>(nanos < 0 ? 0 : nanos, last + 1);
    last = nanos;
    return std::to_string(::getpid()) + "-" + std::to_string(nanos);
}

std::string moving_aside(std::string_view path) {
    return "moving " + std::string(path) + " aside";
}

std::string rename_aside(ProjectionIo& io, const std::string& from, const std::string& dir,
                         const std::function<std::string(const std::string&)>& name_for) {
    // Leaves by return or throw alone. A fresh stamp is taken for each try, so `name_for` must use
    // it, or the retries would meet the same taken name. Errors other than EEXIST are passed on at
    // once.
    for (int attempt = 1;; ++attempt) {
        const std::string to = path_join(dir, name_for(aside_stamp(io.clock)));
        try {
            io.fs.rename(from, to, RenameMode::NoReplace);
            return to;
        } catch (const FileError& error) {
            if (error.code() != EEXIST || attempt == kAsideAttempts) {
                throw;
            }
        }
    }
}

void install_projection_snapshot(ProjectionIo& io, const SnapshotOutcome& outcome, const ProjectionPaths& paths) {
    if (outcome.unchanged) {
        return;
    }
    const std::string& destination = paths.destination_dir;
    const std::string stamp = aside_stamp(io.clock);
    const std::string snapshot = path_join(destination, std::string(kSnapshotPrefix) + stamp);
    with_context([&] { return "creating " + snapshot; },
                 [&] {
                     // The explicit check keeps a new snapshot from being mixed with files already
                     // in a folder of that name. This step stays outside the try below, so a
                     // folder that was there before is not deleted by the failure cleanup.
                     io.fs.make_dirs(destination, 0755);
                     if (io.fs.info(snapshot).exists()) {
                         throw FileError("File exists", EEXIST);
                     }
                     io.fs.make_dirs(snapshot, 0755);
                 });
    try {
        std::set<std::string> folders;
        ProjectionManifest manifest;
        manifest.skill_count = outcome.snapshot.skills.size();
        manifest.catalog_fingerprint = outcome.snapshot.catalog_fingerprint;
        for (const auto& skill : outcome.snapshot.skills) {
            // Without this check the second skill would write its files into the first one's
            // folder, and its fingerprint would replace the first in the manifest.
            if (!folders.insert(skill.folder_name).second) {
                throw Error("two active skills map to the same local directory: " + skill.folder_name);
            }
            const std::string skill_dir = path_join(snapshot, skill.folder_name);
            for (const auto& file : skill.files) {
                const std::string target = path_join(skill_dir, file.path);
                with_context([&] { return context::writing_file(target); },
                             [&] {
                                 io.fs.make_dirs(path_parent(target), 0755);
                                 io.fs.write_file(target, file.content, 0644, false);
                             });
            }
            manifest.skill_fingerprints[skill.folder_name] = compute_skill_fingerprint(skill.files);
        }
        // Written after the skill files, once all fingerprints have been collected.
        const std::string manifest_file = path_join(snapshot, kManifestName);
        with_context([&] { return context::writing_file(manifest_file); },
                     [&] { io.fs.write_file(manifest_file, serialize_projection_manifest(manifest), 0644, false); });
    } catch (...) {
        // Whatever failed (out of memory too), the snapshot folder goes with it.
        remove_snapshot_quietly(io.fs, snapshot, destination);
        throw;
    }
    // Stays empty on a first install, when there is no old root; the undo and the final removal
    // then have no backup to handle.
    std::optional<std::string> backup;
    if (io.fs.info_following(paths.projection_root).exists()) {
        try {
            backup = with_context([&] { return moving_aside(paths.projection_root); }, [&] {
                return rename_aside(io, paths.projection_root, destination,
                                    [](const std::string& s) { return std::string(kBackupPrefix) + s; });
            });
        } catch (...) {
            // The old root has not moved when rename_aside throws, so the snapshot is all there is
            // to clean up.
            remove_snapshot_quietly(io.fs, snapshot, destination);
            throw;
        }
    }
    // The old root back in place, and the snapshot gone.
    const auto undo_swap = [&] {
        // The old root goes back before the snapshot is deleted. NoReplace leaves alone whatever
        // may have taken the root's name in the meantime.
        if (backup) {
            try {
                io.fs.rename(*backup, paths.projection_root, RenameMode::NoReplace);
            } catch (...) {
                // The install error is the one to report; the backup keeps the old root.
            }
        }
        remove_snapshot_quietly(io.fs, snapshot, destination);
    };
    try {
        // Once a backup has been made, nothing stands at the root's path until this rename
        // succeeds, so both handlers below must call undo_swap before they rethrow.
        with_context([&] { return context::moving_into_place(snapshot); },
                     [&] { io.fs.rename(snapshot, paths.projection_root, RenameMode::NoReplace); });
    } catch (Error& error) {
        undo_swap();
        error.context("installing the local Skill projection");
        throw;
    } catch (...) {
        undo_swap();
        throw;
    }
    // Comes after both renames and before the backup is deleted, so the old copy is not given up
    // until the sync has succeeded. An error from here on is thrown with the new root already in
    // place.
    with_context([&] { return "syncing " + destination; }, [&] { io.fs.sync_dir(destination); });
    if (backup) {
        with_context([&] { return "removing " + *backup; },
                     [&] { remove_owned_projection_path(io.fs, *backup, destination); });
    }
}

}  // namespace tolv
