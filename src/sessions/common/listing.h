// `DiscoveredSession`: one entry of a session listing, and the operations every discovery shares to
// build, order, find and de-duplicate listings.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/file_system.h"
#include "core/output/json_output.h"
#include "sessions/common/imported_session.h"

namespace tolv {
class Env;
}

namespace tolv::sessions {

struct DiscoveredSession {
    // The transcript file, folder or database the session is later read from.
    std::string path;
    std::string session_id;
    std::optional<std::string> project_name;
    std::optional<std::string> project_path;
    // Seconds since the epoch of the last activity; the first ordering key.
    double updated_at = 0;
    std::uint64_t user_message_count = 0;
    std::uint64_t assistant_message_count = 0;
    // Seconds since the epoch of the file's modification (0 when unknown); breaks ties of updated_at.
    double file_modified_at = 0;
};

// What a preview shows of a session once imported (a preview of thousands of sessions keeps this of
// each, never the sessions themselves).
struct SessionPreview {
    std::string thread_id;
    std::string title;
    std::string source;
    std::optional<std::string> workspace;
    std::size_t message_count = 0;
};

struct PreviewedSession {
    DiscoveredSession entry;
    SessionResult<SessionPreview> preview;
};

// Finishes a session read in a listing's pass (as importing it would) and keeps its preview; given
// the session's path and the reader's result.
using SessionDigest = std::function<SessionResult<SessionPreview>(const std::string&, SessionResult<ImportedSession>)>;

// The entry of a transcript named on the command line: both times the file's modification time (0
// before 1970 or when unknown), no project, no counts. "Session transcript is not a readable file:
// {path}" unless the path (links followed) is a regular file.
SessionResult<DiscoveredSession> session_entry_from_file(const FileSystem& fs, std::string path,
                                                         std::string session_id);

// With an id, the first entry whose id equals it byte for byte; without one, the first entry.
std::optional<DiscoveredSession> find_session_entry(std::vector<DiscoveredSession> listing,
                                                    const std::optional<std::string>& session_id);

// The modification time of what is at `path` (links followed) in epoch seconds with the fraction; 0
// when it cannot be read or lies before 1970.
double file_modified_seconds(const FileSystem& fs, const std::string& path);

// How many user and assistant messages a listing counted in a session.
struct RoleCounts {
    std::uint64_t user = 0;
    std::uint64_t assistant = 0;
};

// Adds the entry of a session a listing found and gives it for the rest to be set: its path and id,
// the file's modification time, which also stands for the last activity until the listing sets
// that, and the counts.
DiscoveredSession& add_found_session(std::vector<DiscoveredSession>& listing, std::string path, std::string session_id,
                                     double file_modified_at, RoleCounts counts = {});

// Newest first: updated_at, then file_modified_at, both descending; NaN compares equal; stable.
void sort_sessions_newest_first(std::vector<DiscoveredSession>& listing);
// The same, as the last step of a listing.
std::vector<DiscoveredSession> newest_first(std::vector<DiscoveredSession> listing);
void sort_previews_newest_first(std::vector<PreviewedSession>& previews);
// The same order by insertion, for short listings whose first `sorted` entries are in order.
void insertion_sort_sessions_newest_first(std::vector<DiscoveredSession>& listing, std::size_t sorted);

// A folder's entries one by one; a folder that cannot be listed, and entries that cannot be read,
// give nothing.
class DirListing {
public:
    DirListing(const FileSystem& fs, std::string dir);
    std::optional<DirEntry> next();
    // The folder joined with an entry's name.
    std::string path_of(const DirEntry& entry) const;

private:
    std::string m_dir;
    std::vector<DirEntry> m_entries;
    std::size_t m_next = 0;
};
std::optional<DirEntry> read_dir_next(DirListing& listing);

// Entries (of any kind) whose extension is exactly "json".
std::vector<std::string> list_json_files(DirListing listing);
// Entries (of any kind) named "mimocode-*.db".
std::vector<std::string> list_mimocode_db_files(DirListing listing);

// The files among the paths and below the folders among them that pass `keep`, each once (by canonical
// path), in the order first met; as found, or in their canonical form with `canonical`. With
// `any_named_file`, a regular file among the paths is taken whatever its name.
std::vector<std::string> collect_unique_files(const FileSystem& fs, const std::vector<std::string>& paths,
                                              bool (*keep)(std::string_view), bool canonical,
                                              bool any_named_file = false);
// The ".jsonl" files among the paths and below the folders among them, each once (by canonical
// path), in the order first met. With `any_named_file`, a regular file among the paths is taken
// whatever its name.
std::vector<std::string> collect_unique_jsonl_files(const FileSystem& fs, const std::vector<std::string>& paths,
                                                    bool any_named_file = false);

// Each text "~"-expanded; a ".jsonl" file or an "agent-transcripts" folder as it is, else its
// "agent-transcripts" child when that exists, else the path itself.
std::vector<std::string> cursor_transcript_roots(const FileSystem& fs, const Env& env,
                                                 const std::vector<std::string>& texts);

// Removes every "*.jsonl.zst" whose uncompressed twin ("*.jsonl" in the same folder) is a regular file.
void drop_superseded_compressed_rollouts(const FileSystem& fs, std::vector<std::string>& paths);

// One JSON string per path (lossy text), appended.
void names_to_json_strings(const std::vector<std::string>& paths, std::vector<Json>& out);
// Two lower-case hex digits per byte, appended.
void hex_encode_into(std::string_view bytes, std::string& out);

std::vector<std::pair<std::string, DiscoveredSession>> tag_session_entries(std::vector<DiscoveredSession> listing,
                                                                           std::string_view tag);
void append_session_entries(std::vector<DiscoveredSession>& target, std::vector<DiscoveredSession> source);

}  // namespace tolv::sessions
