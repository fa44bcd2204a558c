// Pi and OMP sessions, which both keep each session as a session tree: a JSONL file with a header line
// ("type": "session") and entries linked to their parents by "id" and "parentId". Going back and
// branching leaves the abandoned entries in the file, so only the active branch, the path from the
// last entry with an id back to the root, is the conversation as it stands. The two applications
// differ only in their names ("pi"/"Pi", "omp"/"OMP") and where they keep their files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"
#include "sessions/common/imported_session.h"
#include "sessions/common/listing.h"
#include "sessions/common/session_client.h"
#include "sessions/session_io.h"

namespace tolv {
class Env;
}

namespace tolv::sessions {

inline constexpr ClientLabel kPiClient{"pi", "Pi"};
inline constexpr ClientLabel kOmpClient{"omp", "OMP"};

// One entry of a session tree, as much of it as the branch walk and the conversion use: its links, and
// what it gives, made as it is read (a record is never held as text to be read again, nor as a tree),
// so a long file is held as little more than the messages it gives.
struct SessionTreeEntry {
    static constexpr std::size_t kNothing = static_cast<std::size_t>(-1);

    // The "id" when it is a string of at least one byte; empty when it has none.
    std::string id;
    // The "parentId" when it is a string.
    std::optional<std::string> parent;
    // The place of the message the entry gives in its file's `messages`; kNothing when it gives none.
    std::size_t message = kNothing;
    // For a "session_info" entry with a name that is not blank, the place of the name in its file's
    // `names`; else kNothing.
    std::size_t name = kNothing;
};

struct SessionTreeFile {
    SessionTreeFile();
    SessionTreeFile(SessionTreeFile&&) noexcept;
    SessionTreeFile& operator=(SessionTreeFile&&) noexcept;
    ~SessionTreeFile();

    // The last header line, else an empty object.
    Json& header() { return *m_header; }
    const Json& header() const { return *m_header; }
    // Every other object line, in file order.
    std::vector<SessionTreeEntry> entries;
    // The messages of the entries that give one, in file order; an entry without an id of its own is
    // named by its place on the branch, put in by `convert_session_tree_branch`.
    std::vector<ImportedMessage> messages;
    // The names of the "session_info" entries that have one, trimmed, in file order.
    std::vector<std::string> names;

private:
    std::unique_ptr<Json> m_header;
};

// A file that cannot be read whole, or is not UTF-8, reads as an empty header and no entries; a line
// longer than the cap is passed over (told). Each entry's message is made as `client`'s.
SessionTreeFile read_session_tree_file(const SessionIo& io, const std::string& path, ClientLabel client);

// The places in `entries` of the active branch, root first: from the last entry with an id, up the
// "parentId" links (a later entry wins an id used twice) until a link names no entry or an id comes
// round again. All entries, in order, when none has an id.
std::vector<std::size_t> session_tree_active_branch(std::span<const SessionTreeEntry> entries);

// The text of one content block of a message.
std::string render_session_tree_block(const Json& block);

// The message an entry gives, if any; `position` names an entry without an id in its external id.
std::optional<ImportedMessage> convert_session_tree_entry(const Json& entry, std::uint64_t position, ClientLabel client);

// What the active branch gives: its messages in order (each entry numbered by its place on the
// branch), and the name of its last "session_info" entry with one that is not blank (trimmed). The
// messages are moved out of the file.
struct SessionTreeBranch {
    std::vector<ImportedMessage> messages;
    std::optional<std::string> name;
};
SessionTreeBranch convert_session_tree_branch(SessionTreeFile& file, std::span<const std::size_t> branch,
                                              ClientLabel client);

// One session of a session-tree file, its active branch only. Fails with "No valid user/assistant
// messages found in {label} session file" or "{label} session needs at least one user and one
// assistant message".
SessionResult<ImportedSession> parse_session_tree(const SessionIo& io, const std::string& path,
                                                  ClientLabel client);

// The files among `files` whose header matches the session id and the project (its "cwd", both
// normalised) and whose active branch has a user and an assistant message, newest first.
std::vector<DiscoveredSession> summarize_session_tree_files(const SessionIo& io, std::string_view project,
                                                            const std::optional<std::string>& session_id,
                                                            const std::vector<std::string>& files,
                                                            ClientLabel client);

// The places the application keeps its session trees, most specific first (its environment variables,
// then ~/.pi/agent/sessions and ~/.pi/agent, or the same under ~/.omp); a folder may come twice.
std::vector<std::string> session_tree_default_roots(const Env& env, ClientLabel client);

// The session trees of the given folders or files, else of the application's own places (its
// environment variables, then ~/.pi/agent or ~/.omp/agent), summarised as above.
SessionResult<std::vector<DiscoveredSession>> discover_session_tree_sessions(
    const SessionIo& io, std::string_view project, const std::optional<std::string>& session_id,
    const std::vector<std::string>& session_dirs, ClientLabel client);

}  // namespace tolv::sessions
