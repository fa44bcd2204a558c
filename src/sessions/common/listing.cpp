/*
 * Collects session files from directories and named paths, describes them as entries and orders
 * those newest first. Directory helpers read the names once into a DirListing and filter them as
 * it is drained; the collector for mixed paths also walks directories recursively and drops files
 * already seen under another path. Entries made from a file start with both of their times set to
 * its modification time. Sorting compares `updated_at` first and `file_modified_at` second, and
 * works on small keys so that each entry moves only into its final place.
 */
#include "sessions/common/listing.h"

#include <nlohmann/json.hpp>

#include "core/http/body_text.h"
#include "core/output/unicode_text.h"
#include "sessions/common/file_search.h"
#include "sessions/common/jsonl_lines.h"
#include "sessions/common/paths.h"
#include "sessions/common/stable_sorts.h"

namespace tolv::sessions {
namespace {

// What orders an entry, and where it stood.
struct SessionOrderKey {
    double updated_at;
    double file_modified_at;
    // Place in the list before sorting. It takes no part in the comparison; the sort below later
    // overwrites it to mark a place as filled.
    std::size_t index;
};

// `file_modified_at` decides only between equal `updated_at`: (10, 5) comes before (10, 3), and
// both before (9, 99). Two equal entries answer false both ways, as a sort's comparison must. It
// is a template so that bare keys and whole entries are ordered by the same rule.
template <class Entry>
bool newer_first(const Entry& a, const Entry& b) {
    if (a.updated_at > b.updated_at) {
        return true;
    }
    if (a.updated_at < b.updated_at) {
        return false;
    }
    return a.file_modified_at > b.file_modified_at;
}

}  // namespace

double file_modified_seconds(const FileSystem& fs, const std::string& path) {
    return file_info_modified_seconds(fs.info_following(path));
}

SessionResult<DiscoveredSession> session_entry_from_file(const FileSystem& fs, std::string path,
                                                         std::string session_id) {
    const FileInfo info = fs.info_following(path);
    // A directory or any other kind of path is answered with an error value instead of an entry.
    // The path is decoded for the message because its bytes need not be UTF-8.
    if (info.type != FileType::Regular) {
        return SessionError("Session transcript is not a readable file: " + http::decode_utf8_lossy(path));
    }
    DiscoveredSession entry;
    entry.updated_at = file_info_modified_seconds(info);
    // Both times come from the one `info`, so they agree even if the file changes meanwhile.
    entry.file_modified_at = entry.updated_at;
    entry.path = std::move(path);
    entry.session_id = std::move(session_id);
    return entry;
}

// Without an id the first entry is taken, so the result then depends on the listing's order: only
// a sorted listing gives the newest. An empty listing or an unknown id gives none. The listing is
// a copy of the caller's own or was moved in, which is why the entry can be moved out.
std::optional<DiscoveredSession> find_session_entry(std::vector<DiscoveredSession> listing,
                                                    const std::optional<std::string>& session_id) {
    for (DiscoveredSession& entry : listing) {
        if (!session_id || entry.session_id == *session_id) {
            return std::move(entry);
        }
    }
    return std::nullopt;
}

namespace {

// The small keys are sorted, and each entry then moved into its place once, in place: a merge pass
// over thousands of entries would move every one of them (paths, ids, names) each time, and a second
// list of them would be fresh memory, each page of it a fault.
template <class Item, class EntryOf>
void sort_newest_first(std::vector<Item>& items, EntryOf entry_of) {
    std::vector<SessionOrderKey> keys;
    keys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const DiscoveredSession& entry = entry_of(items[i]);
        keys.push_back({entry.updated_at, entry.file_modified_at, i});
    }
    // From here `keys[i].index` names the item that belongs at place i, while the items themselves
    // have not moved.
    stable_sort_by(keys, newer_first<SessionOrderKey>);
    // Place i takes the item at keys[i].index: each cycle of that permutation is walked once, its
    // first item held aside while the others move up.
    for (std::size_t start = 0; start < keys.size(); ++start) {
        // True for an item that already stood right and for one placed by an earlier cycle, so no
        // cycle is walked twice.
        if (keys[start].index == start) {
            continue;
        }
        Item held = std::move(items[start]);
        std::size_t place = start;
        // With A, B, C to become B, C, A the indexes are 1, 2, 0. A is held, B moves to place 0, C
        // to place 1; place 2 has index 0, the start, so the walk stops and A goes there.
        while (keys[place].index != start) {
            const std::size_t from = keys[place].index;
            items[place] = std::move(items[from]);
            // `from` was read above because this overwrites the link to the next place.
            keys[place].index = place;
            place = from;
        }
        // The last place wants the item from `start`, which the first move overwrote; only `held`
        // still has it.
        items[place] = std::move(held);
        keys[place].index = place;
    }
}

}  // namespace

void sort_sessions_newest_first(std::vector<DiscoveredSession>& listing) {
    // The return type is written out so that a reference comes back; left to deduction, the lambda
    // would copy every entry.
    sort_newest_first(listing, [](const DiscoveredSession& entry) -> const DiscoveredSession& { return entry; });
}

std::vector<DiscoveredSession> newest_first(std::vector<DiscoveredSession> listing) {
    sort_sessions_newest_first(listing);
    return listing;
}

DiscoveredSession& add_found_session(std::vector<DiscoveredSession>& listing, std::string path, std::string session_id,
                                     double file_modified_at, RoleCounts counts) {
    // The returned reference points into the vector, so it holds only until the listing next
    // grows.
    DiscoveredSession& entry = listing.emplace_back();
    entry.path = std::move(path);
    entry.session_id = std::move(session_id);
    entry.updated_at = file_modified_at;
    entry.user_message_count = counts.user;
    entry.assistant_message_count = counts.assistant;
    entry.file_modified_at = file_modified_at;
    return entry;
}

void sort_previews_newest_first(std::vector<PreviewedSession>& previews) {
    sort_newest_first(previews, [](const PreviewedSession& item) -> const DiscoveredSession& { return item.entry; });
}

void insertion_sort_sessions_newest_first(std::vector<DiscoveredSession>& listing, std::size_t sorted) {
    // Uses the same comparison as the key sort, so both ways of sorting agree on what is newer.
    insertion_sort_by(listing, newer_first<DiscoveredSession>, sorted);
}

// A directory that cannot be listed reads as an empty one. The names are taken once, here, so
// files added later are not seen.
DirListing::DirListing(const FileSystem& fs, std::string dir) : m_dir(std::move(dir)) {
    try {
        m_entries = fs.list(m_dir);
    } catch (const FileError&) {
        m_entries.clear();
    }
}

std::optional<DirEntry> DirListing::next() {
    while (m_next < m_entries.size()) {
        DirEntry& entry = m_entries[m_next++];
        if (entry.type != FileType::Missing && entry.name != "." && entry.name != "..") {
            // The entry is moved out of the list, so each is handed over once and a listing cannot
            // be started again.
            return std::move(entry);
        }
    }
    return std::nullopt;
}

std::string DirListing::path_of(const DirEntry& entry) const {
    return join_path(m_dir, entry.name);
}

std::optional<DirEntry> read_dir_next(DirListing& listing) {
    return listing.next();
}

std::vector<std::string> list_json_files(DirListing listing) {
    std::vector<std::string> paths;
    while (const auto entry = listing.next()) {
        const auto extension = extension_of(entry->name);
        // The name alone decides; the entry's type is not looked at.
        if (extension && *extension == "json") {
            paths.push_back(listing.path_of(*entry));
        }
    }
    return paths;
}

std::vector<std::string> list_mimocode_db_files(DirListing listing) {
    std::vector<std::string> paths;
    while (const auto entry = listing.next()) {
        const std::string& name = entry->name;
        // 12 is the 9 characters of "mimocode-" plus the 3 of ".db", so the shortest name taken is
        // "mimocode-.db".
        if (name.size() >= 12 && name.starts_with("mimocode-") && name.ends_with(".db") &&
            is_valid_utf8(name)) {
            paths.push_back(listing.path_of(*entry));
        }
    }
    return paths;
}

// Files found inside a directory must pass `keep`; a file named directly skips that test when
// `any_named_file` is set. A path that is neither a regular file nor a directory is passed over
// without an error.
std::vector<std::string> collect_unique_files(const FileSystem& fs, const std::vector<std::string>& paths,
                                              bool (*keep)(std::string_view), bool canonical, bool any_named_file) {
    SeenPaths seen;
    std::vector<std::string> files;
    const auto take = [&](const std::string& file) {
        // Two paths that resolve to the same real path count as one file, and the first one met is
        // kept. A path that cannot be resolved stands for itself.
        std::string identity = fs.real_path(file).value_or(file);
        if (!insert_seen_key(seen, identity)) {
            // `canonical` chooses what the caller gets, the resolved path or the one it was found
            // under; duplicates are told apart by the resolved path in both cases.
            files.push_back(canonical ? std::move(identity) : file);
        }
    };
    for (const std::string& path : paths) {
        const FileInfo info = fs.info_following(path);
        if (info.type == FileType::Regular && (any_named_file || keep(path))) {
            take(path);
        } else if (info.type == FileType::Directory) {
            std::vector<std::string> found;
            collect_files_recursive(fs, path, found, [&](const std::string& file) { return keep(file); });
            for (const std::string& file : found) {
                take(file);
            }
        }
    }
    return files;
}

std::vector<std::string> collect_unique_jsonl_files(const FileSystem& fs, const std::vector<std::string>& paths,
                                                    bool any_named_file) {
    // The false asks for paths as they were found, not resolved.
    return collect_unique_files(fs, paths, has_jsonl_extension, false, any_named_file);
}

std::vector<std::string> cursor_transcript_roots(const FileSystem& fs, const Env& env,
                                                 const std::vector<std::string>& texts) {
    std::vector<std::string> roots;
    roots.reserve(texts.size());
    for (const std::string& text : texts) {
        std::string path = expand_tilde(env, text);
        const bool transcript_file =
            fs.info_following(path).type == FileType::Regular && has_jsonl_extension(path);
        const auto name = file_name_of(path);
        // Each text gives exactly one root. A transcript file or a folder already named
        // "agent-transcripts" is taken as it is; any other path gives its "agent-transcripts"
        // child when that exists, else itself, even if nothing is there.
        if (transcript_file || (name && *name == "agent-transcripts")) {
            roots.push_back(std::move(path));
            continue;
        }
        std::string child = join_path(path, "agent-transcripts");
        roots.push_back(fs.info_following(child).exists() ? std::move(child) : std::move(path));
    }
    return roots;
}

void drop_superseded_compressed_rollouts(const FileSystem& fs, std::vector<std::string>& paths) {
    std::erase_if(paths, [&](const std::string& path) {
        const auto name = file_name_of(path);
        // Answering false keeps the path. The cut below takes the name off the end of the path by
        // length, which is right only when the path really ends in that name.
        if (!name || !name->ends_with(".jsonl.zst") || !is_valid_utf8(*name) || !path.ends_with(*name)) {
            return false;
        }
        // Taking 4 off the name removes ".zst": "a.jsonl.zst" has the twin "a.jsonl" in the same
        // folder.
        const std::string twin = path.substr(0, path.size() - name->size()) + std::string(name->substr(0, name->size() - 4));
        // Only a regular file as twin drops the compressed path, and only from this list; the disk
        // is not touched.
        return fs.info_following(twin).type == FileType::Regular;
    });
}

void names_to_json_strings(const std::vector<std::string>& paths, std::vector<Json>& out) {
    for (const std::string& path : paths) {
        // Path bytes need not be UTF-8, and nlohmann's `dump` throws by default on a string that
        // is not.
        out.emplace_back(http::decode_utf8_lossy(path));
    }
}

void hex_encode_into(std::string_view bytes, std::string& out) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (const char byte : bytes) {
        // `char` may be signed: without the cast a byte such as 0xAF could be negative and index
        // outside the digits. As 175 it gives 10 and 15, "af". The digits are appended; `out` is
        // not cleared.
        const auto value = static_cast<unsigned char>(byte);
        out.push_back(kDigits[value >> 4]);
        out.push_back(kDigits[value & 0x0F]);
    }
}

std::vector<std::pair<std::string, DiscoveredSession>> tag_session_entries(std::vector<DiscoveredSession> listing,
                                                                           std::string_view tag) {
    std::vector<std::pair<std::string, DiscoveredSession>> tagged;
    tagged.reserve(listing.size());
    for (DiscoveredSession& entry : listing) {
        tagged.emplace_back(std::string(tag), std::move(entry));
    }
    return tagged;
}

// Entries go to the end in their own order, so a target that was sorted has to be sorted again.
void append_session_entries(std::vector<DiscoveredSession>& target, std::vector<DiscoveredSession> source) {
    for (DiscoveredSession& entry : source) {
        target.push_back(std::move(entry));
    }
}

}  // namespace tolv::sessions
