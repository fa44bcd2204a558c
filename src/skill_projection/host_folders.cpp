/*
 * Decides which entries of a host's skills folder belong to the projection, and reads, writes and
 * removes the markers and entries there. Ownership is judged afresh from what lies on disk: a
 * link's target, the marker inside a copied folder, or the hidden name an entry was set aside
 * under. Marker text goes through one strict parse, and paths are compared by their components, so
 * spelling does not matter. Listing and planning build on those tests and change nothing; only the
 * marker writer, its temp cleanup and the entry removal touch the folder.
 */
#include "skill_projection/host_folders.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/file_owners.h"
#include "core/file_system.h"
#include "core/json/bounded_json.h"
#include "core/output/unicode_text.h"
#include "skill_projection/control.h"

namespace tolv {
namespace {

// Bounds each marker read, for the host marker and the copy markers alike: 1 << 20 is 1,048,576
// bytes.
constexpr std::size_t kHostMarkerCap = 1 << 20;

// Failure to read and text that is not UTF-8 both come back as none, so callers treat a broken
// marker like an absent one instead of failing.
std::optional<std::string> read_text(const FileSystem& fs, const std::string& path) {
    try {
        std::string text = fs.read_all(path, kHostMarkerCap);
        if (!is_valid_utf8(text)) {
            return std::nullopt;
        }
        return text;
    } catch (const Error&) {
        return std::nullopt;
    }
}

// The root object of a marker text when it is one with no repeated key.
std::optional<Json> strict_object(std::string_view text) {
    Json members = Json::array();
    std::optional<Json> root;
    try {
        root = parse_outside_json(text, members);
    } catch (const Error&) {
        return std::nullopt;
    }
    if (!root->is_object()) {
        return std::nullopt;
    }
    // A parsed object holds each key once, so a repeat can be seen only in the separately
    // collected members, whose first element is the key. Refusing repeats keeps a marker from
    // meaning different things to different readers.
    std::set<std::string> seen;
    for (const Json& member : members) {
        if (!seen.insert(member[0].get<std::string>()).second) {
            return std::nullopt;
        }
    }
    return root;
}

std::optional<std::string> string_field(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

// Turns bad UTF-8 into an `Error` before the text reaches the JSON writer, whose default dump
// throws its own exception type on such bytes.
std::string checked_path_text(std::string_view path) {
    if (!is_valid_utf8(path)) {
        throw Error("path contains invalid UTF-8 characters");
    }
    return std::string(path);
}

bool is_hex64(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// A folder's contents and then the folder, depth first without recursion, never through a link. A
// copy marker goes first: a removal cut short must not leave a marked copy with files missing, which
// the edit test would take for the user's work. The entry being removed has an aside name, which
// keeps it ours without the marker.
void remove_tree(FileSystem& fs, const std::string& root) {
    const std::string marker = path_join(root, kCopyMarkerName);
    if (fs.info(marker).type == FileType::Regular) {
        fs.remove(marker);
    }
    std::vector<std::pair<std::string, bool>> stack{{root, false}};
    while (!stack.empty()) {
        // A copy, not a reference: pushing subfolders below may reallocate the stack while `dir`
        // is still in use.
        auto [dir, listed] = stack.back();
        if (listed) {
            stack.pop_back();
            fs.remove_dir(dir);
            continue;
        }
        // Each folder is met on top of the stack twice. The first time it is marked, its files are
        // removed and its subfolders pushed above it; by the second time those are gone and the
        // folder is empty. For a root holding `f` and `a/`, the order is f, a, root.
        stack.back().second = true;
        for (const DirEntry& entry : fs.list(dir)) {
            const std::string path = path_join(dir, entry.name);
            if (entry.type == FileType::Directory) {
                stack.emplace_back(path, false);
            } else {
                fs.remove(path);
            }
        }
    }
}

// `target` is a view into the name that was parsed, so it must not outlive that name.
struct AsideParts {
    std::string_view target;
    std::string_view infix;
    std::int64_t pid;
};

// Splits a name built by `aside_name`: a dot, the target, an infix, then a stamp that must give a
// pid. With target `foo` the infix starts at 4, and substr(1, 3) gives `foo` back. The last
// occurrence of the infix is taken, so a target that itself contains one stays whole.
std::optional<AsideParts> aside_parts(std::string_view name) {
    if (!name.starts_with('.')) {
        return std::nullopt;
    }
    for (const std::string_view infix : {kStagingInfix, kBackupInfix, kRemovedInfix}) {
        // A dot and at least one character of the target's name come first.
        const auto at = name.rfind(infix);
        if (at != std::string_view::npos && at >= 2) {
            if (auto pid = hidden_name_stamp_pid(name.substr(at + infix.size()))) {
                return AsideParts{name.substr(1, at - 1), infix, *pid};
            }
        }
    }
    return std::nullopt;
}

}  // namespace

// Reads a marker in one of two forms. An object with a text owner and root is accepted only from
// the two known owners and is otherwise none. Any other text that is not blank is taken whole as
// the projection root, which is why `list_managed_entries` checks the shape of the root before
// relying on it.
std::optional<SkillHostMarker> parse_host_marker(std::string_view text) {
    if (const auto object = strict_object(text)) {
        const auto owner = string_field(*object, "owner");
        const auto root = string_field(*object, "projection_root");
        bool valid = owner && root;
        SkillHostMarker marker;
        if (valid) {
            marker.owner = *owner;
            marker.projection_root = *root;
            // Left out or null leaves the list none, which `marker_connected_hosts` answers by
            // working the hosts out; an empty array is a real answer of no hosts. One element that
            // is not text makes the whole object invalid. The set sorts the ids and drops repeats.
            if (const auto it = object->find("connected_hosts"); it != object->end() && !it->is_null()) {
                std::set<std::string> hosts;
                valid = it->is_array();
                for (const Json& host : valid ? *it : Json::array()) {
                    valid = valid && host.is_string();
                    if (valid) {
                        hosts.insert(host.get<std::string>());
                    }
                }
                marker.connected_hosts = std::vector<std::string>(hosts.begin(), hosts.end());
            }
        }
        if (valid) {
            if (marker.owner == "vantorel-orvane-cli" || marker.owner == "vantorel-orvane") {
                return marker;
            }
            return std::nullopt;
        }
    }
    const std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return SkillHostMarker{"vantorel-orvane-cli", std::string(trimmed), std::nullopt};
}

std::optional<SkillHostMarker> read_host_marker(const FileSystem& fs, const std::string& skills_dir) {
    const auto text = read_text(fs, path_join(skills_dir, kHostMarkerName));
    return text ? parse_host_marker(*text) : std::nullopt;
}

// Hosts are written sorted and once each, so the same set gives the same text whatever order the
// caller had. Throws `Error` when the root is not valid UTF-8.
std::string serialize_host_marker(const std::string& projection_root, const std::vector<std::string>& hosts) {
    Json marker = Json::object();
    marker["owner"] = "vantorel-orvane-cli";
    marker["projection_root"] = checked_path_text(projection_root);
    const std::set<std::string> sorted(hosts.begin(), hosts.end());
    marker["connected_hosts"] = Json::array();
    for (const auto& host : sorted) {
        marker["connected_hosts"].push_back(host);
    }
    return marker.dump(2);
}

namespace {

// Shared by the writer, the cleanup and the leftover test: a temp written under another prefix
// would be found by neither of the latter two.
constexpr std::string_view kMarkerTempPrefix = ".vantorel-orvane-marker-";

}  // namespace

void write_host_marker(ProjectionIo& io, const std::string& skills_dir, const std::string& projection_root,
                       std::vector<std::string> hosts) {
    // Built first, so a root that cannot be written throws before anything in the folder is
    // touched.
    const std::string text = serialize_host_marker(projection_root, hosts);
    refuse_folder_others_steer(io.fs, skills_dir);
    remove_dead_marker_temps(io, skills_dir);
    // The temp lies in the marker's own folder, where a later run's cleanup looks for it if this
    // write is cut short.
    const std::string temp = path_join(skills_dir, hidden_temp_name(io.clock, kMarkerTempPrefix));
    write_replacing_file(io.fs, temp, text, 0644, true, path_join(skills_dir, kHostMarkerName));
}

void remove_dead_marker_temps(ProjectionIo& io, const std::string& skills_dir) {
    remove_dead_hidden_temps(io, skills_dir, kMarkerTempPrefix);
}

// True when the folder holds a set-aside entry or a marker temp, whichever process its name gives.
// A folder that cannot be listed counts as holding none.
bool holds_run_leftovers(const FileSystem& fs, const std::string& skills_dir) {
    std::vector<DirEntry> entries;
    try {
        entries = fs.list(skills_dir);
    } catch (const Error&) {
        return false;
    }
    return std::any_of(entries.begin(), entries.end(), [](const DirEntry& entry) {
        return aside_name_pid(entry.name) || hidden_temp_name_pid(kMarkerTempPrefix, entry.name);
    });
}

// A list recorded in the marker wins, even an empty one. Without it, the hosts are those whose
// skills folder resolves to this one and whose root folder exists; several hosts may share a
// folder, so more than one id can come back.
std::vector<std::string> marker_connected_hosts(const FileSystem& fs, const SkillHostMarker& marker,
                                                const std::vector<KnownSkillHost>& hosts,
                                                const std::string& skills_dir) {
    if (marker.connected_hosts) {
        return *marker.connected_hosts;
    }
    // A path that does not resolve is compared as given, so a missing folder still matches itself.
    const auto canonical = [&](const std::string& path) { return fs.real_path(path).value_or(path); };
    const std::string folder = canonical(skills_dir);
    std::set<std::string> ids;
    for (const auto& host : hosts) {
        if (same_path(canonical(host.skills_dir), folder) && fs.info_following(host.root_dir).exists()) {
            ids.emplace(host.id);
        }
    }
    return {ids.begin(), ids.end()};
}

// Owner and root are required; the other two fields may be missing or null, but a value of another
// type refuses the whole marker. The owner's value is not checked here: `is_managed_entry` does
// that.
std::optional<ManagedCopyMarker> parse_managed_copy_marker(std::string_view text) {
    const auto object = strict_object(text);
    if (!object) {
        return std::nullopt;
    }
    const auto owner = string_field(*object, "owner");
    const auto root = string_field(*object, "projection_root");
    if (!owner || !root) {
        return std::nullopt;
    }
    ManagedCopyMarker marker{*owner, *root, std::nullopt, std::nullopt};
    for (const auto& [key, field] :
         {std::pair{"source_fingerprint", &marker.source_fingerprint}, std::pair{"entry", &marker.entry}}) {
        if (const auto it = object->find(key); it != object->end() && !it->is_null()) {
            if (!it->is_string()) {
                return std::nullopt;
            }
            *field = it->get<std::string>();
        }
    }
    return marker;
}

std::string serialize_copy_marker(const ManagedCopyMarker& marker) {
    Json object = Json::object();
    object["owner"] = marker.owner;
    object["projection_root"] = marker.projection_root;
    if (marker.source_fingerprint) {
        object["source_fingerprint"] = *marker.source_fingerprint;
    }
    if (marker.entry) {
        object["entry"] = *marker.entry;
    }
    // Bytes that are not UTF-8 become replacement characters instead of throwing, unlike the host
    // marker's root, which is refused.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Works on the text alone, never asking the file system, so links are not resolved. `/a/./b//../c`
// gives a, c; a `..` with nothing before it is dropped. The leading slash leaves no trace in the
// result, so callers compare absolute against relative themselves.
std::vector<std::string> lexical_components(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        const std::size_t slash = path.find('/', pos);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        const std::string_view part = path.substr(pos, end - pos);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        pos = end + 1;
    }
    return parts;
}

// `/a/b/` and `/a/c/../b` are the same path; `/a/b` and `a/b` are not.
bool same_path(std::string_view a, std::string_view b) {
    const bool a_absolute = a.starts_with('/');
    return a_absolute == b.starts_with('/') && lexical_components(a) == lexical_components(b);
}

// Accepts an absolute path whose last three components are `skill-projections`, 64 hex digits and
// `skills-active`, with anything before them.
bool is_projection_root_path(std::string_view root) {
    if (!root.starts_with('/')) {
        return false;
    }
    const auto parts = lexical_components(root);
    return parts.size() >= 3 && parts[parts.size() - 1] == "skills-active" && is_hex64(parts[parts.size() - 2]) &&
           parts[parts.size() - 3] == "skill-projections";
}

// Uses only the last component of `target`, with `skill` standing in for an empty or non-UTF-8
// one, so there is always a character between the dot and the infix, as `aside_parts` requires.
std::string aside_name(std::string_view target, std::string_view infix, std::string_view stamp) {
    const std::string_view name = path_file_name(target);
    std::string aside = ".";
    aside += name.empty() || !is_valid_utf8(name) ? std::string_view("skill") : name;
    aside += infix;
    aside += stamp;
    return aside;
}

// Swaps the stamp's pid for `kEndedRunPid` and keeps what follows the first dash: `123-456` ends
// in `-456`, a stamp without a dash in `-0`. A name already set aside keeps its target and infix
// instead of being wrapped again; any other name gets the removed infix.
std::string ended_run_aside_name(std::string_view name, std::string_view stamp) {
    const auto parts = aside_parts(name);
    const auto dash = stamp.find('-');
    const std::string ended =
        std::to_string(kEndedRunPid) + "-" + std::string(dash == std::string_view::npos ? "0" : stamp.substr(dash + 1));
    return aside_name(parts ? parts->target : name, parts ? parts->infix : kRemovedInfix, ended);
}

std::string ended_run_aside_path(const std::string& path) {
    const std::string_view name = path_file_name(path);
    const auto parts = aside_parts(name);
    if (!parts) {
        return path;
    }
    // Skips the dot, the target and the infix; what remains is the stamp. A path whose name is not
    // an aside one was returned unchanged above.
    const std::string_view stamp = name.substr(1 + parts->target.size() + parts->infix.size());
    return path_join(path_parent(path), ended_run_aside_name(name, stamp));
}

// Also serves as the test for an aside name, since none means the name does not parse as one.
std::optional<std::int64_t> aside_name_pid(std::string_view name) {
    const auto parts = aside_parts(name);
    return parts ? std::optional(parts->pid) : std::nullopt;
}

std::optional<std::string_view> aside_name_target(std::string_view name) {
    const auto parts = aside_parts(name);
    return parts ? std::optional(parts->target) : std::nullopt;
}

// Whether an entry is this projection's own, and so may be replaced or removed. Set-aside names
// are excluded first, as they are handled by name. A link is judged by where it points, without
// being followed, so one whose target is gone still counts. Anything else needs a copy marker that
// names this root.
bool is_managed_entry(const FileSystem& fs, const std::string& entry, const std::string& projection_root) {
    if (aside_name_pid(path_file_name(entry))) {
        return false;
    }
    if (fs.info(entry).type == FileType::Symlink) {
        std::string target;
        try {
            target = fs.read_link(entry);
        } catch (const Error&) {
            return false;
        }
        // A relative target starts from the folder holding the link, not from the working
        // directory.
        if (!target.starts_with('/')) {
            const std::string parent = path_parent(entry);
            target = path_join(parent.empty() ? "." : parent, target);
        }
        const auto target_parts = lexical_components(target);
        // Compared by component, not by character: under root `/p/active`, `/p/active/foo` matches
        // while `/p/active2/foo` does not.
        const auto root_parts = lexical_components(projection_root);
        return target.starts_with('/') == projection_root.starts_with('/') && target_parts.size() >= root_parts.size() &&
               std::equal(root_parts.begin(), root_parts.end(), target_parts.begin());
    }
    const auto text = read_text(fs, path_join(entry, kCopyMarkerName));
    if (!text) {
        return false;
    }
    if (const auto marker = parse_managed_copy_marker(*text)) {
        // A marker that names its entry counts only under that name, so a copy the user duplicated
        // or renamed is no longer taken for ours.
        return (marker->owner == "vantorel-orvane-client" || marker->owner == "vantorel-orvane-cli") &&
               same_path(marker->projection_root, projection_root) &&
               (!marker->entry || *marker->entry == path_file_name(entry));
    }
    // Reached only when the text did not parse as the first marker form; here `active_root` has to
    // name the projection, and `source` and `sig` have to be non-empty.
    const auto object = strict_object(*text);
    if (!object) {
        return false;
    }
    const auto active_root = string_field(*object, "active_root");
    const auto source = string_field(*object, "source");
    const auto sig = string_field(*object, "sig");
    return active_root && source && sig && !source->empty() && !sig->empty() && same_path(*active_root, projection_root);
}

// Measures entries against the root recorded in the folder's own marker. Without a marker, or with
// a root of another shape, nothing is claimed, so a stray marker naming a broad path such as `/`
// cannot make the user's links look managed.
std::vector<std::string> list_managed_entries(const FileSystem& fs, const std::string& skills_dir) {
    const auto marker = read_host_marker(fs, skills_dir);
    if (!marker || !is_projection_root_path(marker->projection_root)) {
        return {};
    }
    std::vector<DirEntry> entries;
    try {
        entries = fs.list(skills_dir);
    } catch (const Error&) {
        return {};
    }
    std::vector<std::string> managed;
    for (const auto& entry : entries) {
        const std::string path = path_join(skills_dir, entry.name);
        if (entry.name != kHostMarkerName && is_managed_entry(fs, path, marker->projection_root)) {
            managed.push_back(path);
        }
    }
    return managed;
}

// Sets the projection's skills against the entries in the folder that are not ours, and leaves the
// choice of names to `plan_host_entries`. Set-aside and managed entries are left out of the
// foreign side, or our own earlier copies would count as rivals for their names.
HostEntryPlanning plan_host_folder(const FileSystem& fs, const std::string& skills_dir,
                                   const std::string& projection_root) {
    std::vector<NamedSkillEntry> projected;
    for (const auto& path : list_dir_sorted(fs, projection_root)) {
        if (auto entry = name_skill_entry(fs, path)) {
            projected.push_back(std::move(*entry));
        }
    }
    std::vector<NamedSkillEntry> foreign;
    std::vector<DirEntry> entries;
    try {
        entries = fs.list(skills_dir);
    } catch (const Error&) {
        entries.clear();
    }
    for (const auto& entry : entries) {
        const std::string path = path_join(skills_dir, entry.name);
        if (aside_name_pid(entry.name) || is_managed_entry(fs, path, projection_root)) {
            continue;
        }
        if (auto named = name_host_entry(fs, path)) {
            foreign.push_back(std::move(*named));
        }
    }
    return plan_host_entries(std::move(projected), std::move(foreign));
}

// A link is removed itself, leaving the folder it points to alone; only a real folder is emptied
// first. A missing path, or an entry of another type, is left without an error.
void remove_host_entry(FileSystem& fs, const std::string& path) {
    const FileInfo info = fs.info(path);
    if (info.type == FileType::Symlink || info.type == FileType::Regular) {
        fs.remove(path);
    } else if (info.type == FileType::Directory) {
        remove_tree(fs, path);
    }
}

// Keeps the order `fs.list` gives. Links are followed for both tests, so a linked folder counts as
// a skill as long as it holds a regular `SKILL.md`. A folder that cannot be listed gives an empty
// result.
std::vector<std::string> list_dir_sorted(const FileSystem& fs, const std::string& folder) {
    std::vector<DirEntry> entries;
    try {
        entries = fs.list(folder);
    } catch (const Error&) {
        return {};
    }
    std::vector<std::string> skills;
    for (const auto& entry : entries) {
        const std::string path = path_join(folder, entry.name);
        if (fs.info_following(path).type == FileType::Directory &&
            fs.info_following(path_join(path, "SKILL.md")).type == FileType::Regular) {
            skills.push_back(path);
        }
    }
    return skills;
}

}  // namespace tolv
