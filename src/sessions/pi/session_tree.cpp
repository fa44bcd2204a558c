// Reading one Pi or OMP session tree: the file's entries, the active branch, and the messages its
// entries give.
#include <algorithm>
#include <limits>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "core/json/json_string_lists.h"
#include "core/json/shaped_json.h"
#include "core/output/unicode_text.h"
#include "sessions/common/imported_message.h"
#include "sessions/common/json_fields.h"
#include "sessions/common/jsonl_lines.h"
#include "sessions/common/message_text.h"
#include "sessions/common/orderings.h"
#include "sessions/common/paths.h"
#include "sessions/common/text_finishing.h"
#include "sessions/pi/pi.h"

namespace tolv::sessions {
namespace {

// Turns a JSONL log whose entries name their parents into one linear conversation.
// `parse_session_tree` reads the file once, follows parents back from the last entry with an id,
// and moves the messages met on that branch out in root-to-leaf order. Messages are built during
// the read, before the branch is known; entries refer to them, and to session names, by index into
// the vectors of `SessionTreeFile`. An entry without an id therefore gets a null external id
// first, which `convert_session_tree_branch` replaces by one made from its place on the branch.
// That step moves messages out of the file, so a branch can be converted only once per read.
constexpr std::size_t kPiTitleChars = 120;

// What the reader and the listing use of a line; blocks keep only what renders them.
constexpr JsonShape::Member kBlockMembers[] = {{"type"}, {"text"}, {"content"}, {"name"},
                                               {"tool"}, {"filename"}, {"path"}};
constexpr JsonShape kBlockShape{kBlockMembers};
constexpr JsonShape::Member kMessageMembers[] = {{"role"},    {"content", &kBlockShape}, {"summary"},
                                                 {"command"}, {"output"},                {"exitCode"}};
constexpr JsonShape kMessageShape{kMessageMembers};
// Records are cut to this shape while they are parsed, so a member that the code below starts to
// read has to be named here as well. The session header goes through the same shape, which is why
// `cwd` is listed among the entry members.
constexpr JsonShape::Member kEntryMembers[] = {{"type"},      {"id"},      {"parentId"}, {"timestamp"}, {"cwd"},
                                               {"summary"},   {"name"},    {"message", &kMessageShape}};
constexpr JsonShape kEntryShape{kEntryMembers};

// No string found and a blank string both come back as an empty string, so callers need only one
// test.
std::string trimmed_member(const Json& object, std::string_view key) {
    const std::string* text = json_member_string_in_place(object, key);
    return text != nullptr ? std::string(trim_white_space(*text)) : std::string();
}

// How Pi and OMP content parts render.
constexpr std::string_view kTreeTextParts[] = {"text"};
constexpr std::string_view kTreeFileParts[] = {"file"};
constexpr std::string_view kTreeToolParts[] = {"toolUse", "toolCall", "tool"};
constexpr std::string_view kTreeImageParts[] = {"image"};
constexpr ContentPartTypes kSessionTreeParts{kTreeTextParts, kTreeFileParts, kTreeToolParts, kTreeImageParts};

// "Ran `{command}`" and the output in a fence, with the exit code when it is a whole non-zero number.
std::string command_block(const Json& message) {
    std::string output = trimmed_member(message, "output");
    if (output.empty()) {
        output = "(no output)";
    }
    std::string block = "Ran `" + trimmed_member(message, "command") + "`\n```\n" + output + "\n```";
    const Json* code = json_member(message, "exitCode");
    std::optional<std::int64_t> exit_code;
    // The unsigned case has to come first because nlohmann's `is_number_integer` is also true for
    // unsigned numbers. A value above the signed maximum is left unset: 18446744073709551615 would
    // otherwise turn into -1 and be printed as such.
    if (code != nullptr && code->is_number_unsigned()) {
        const auto value = code->get<std::uint64_t>();
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            exit_code = static_cast<std::int64_t>(value);
        }
    } else if (code != nullptr && code->is_number_integer()) {
        exit_code = code->get<std::int64_t>();
    }
    // Zero and an unset code both leave the block without this line. A code of 2 adds "Command
    // exited with code 2", while 2.0 is a floating-point number and adds nothing.
    if (exit_code && *exit_code != 0) {
        block += "\n\nCommand exited with code " + std::to_string(*exit_code);
    }
    return block;
}

// `holder` is the entry itself for summary entries and the nested message for summary roles. The
// heading is written even without a summary, so such an entry still passes the empty-content check
// in `entry_message` and gives a message of the heading alone.
std::string summary_heading(ClientLabel client, std::string_view kind, const Json& holder) {
    return std::string(client.label) + " " + std::string(kind) + " summary:\n" + trimmed_member(holder, "summary");
}

// Metadata keys take underscores where the client name has hyphens, so "a-b" gives keys such as
// "a_b_entry_id". External ids, thread ids and `source_app` use the name unchanged.
std::string metadata_prefix(std::string_view client) {
    std::string prefix(client);
    std::replace(prefix.begin(), prefix.end(), '-', '_');
    return prefix;
}

}  // namespace

// The header starts as an empty object, so a file without a "session" line can still be asked for
// header members and simply has none.
SessionTreeFile::SessionTreeFile() : m_header(std::make_unique<Json>(Json::object())) {}
// Moving takes the header pointer along, so a moved-from file has a null `m_header` and must be
// assigned to before its header is used again.
SessionTreeFile::SessionTreeFile(SessionTreeFile&&) noexcept = default;
SessionTreeFile& SessionTreeFile::operator=(SessionTreeFile&&) noexcept = default;
SessionTreeFile::~SessionTreeFile() = default;

namespace {

std::optional<ImportedMessage> entry_message(const Json& entry, std::optional<std::uint64_t> position,
                                             ClientLabel client);

// The metadata of a message made before its entry's place on the branch was known begins so: the
// external id waits for that place.
constexpr std::string_view kUnplacedId = R"({"external_id":null)";

}  // namespace

SessionTreeFile read_session_tree_file(const SessionIo& io, const std::string& path, ClientLabel client) {
    SessionTreeFile file;
    const auto failure = for_each_jsonl_object(io, path, kEntryShape, [&](std::uint64_t, Json& record) {
        const std::string* type = json_member_string_in_place(record, "type");
        if (type != nullptr && *type == "session") {
            // A "session" line becomes the header and not an entry, so it is neither on the branch
            // nor in the entry count. If there are several, the last one stays.
            file.header() = std::move(record);
            return;
        }
        // Every other record gets an entry, even one that gives no message, because a later entry
        // may name it as its parent and the walk must be able to pass through it.
        SessionTreeEntry& entry = file.entries.emplace_back();
        if (const std::string* id = json_member_string_in_place(record, "id"); id != nullptr && !id->empty()) {
            entry.id = *id;
        }
        // An empty parent may be stored here. It ends the walk like a missing one, since entries
        // with empty ids are not put in the index.
        if (const std::string* parent = json_member_string_in_place(record, "parentId")) {
            entry.parent = *parent;
        }
        // Without a position the message may carry the null external id described at
        // `kUnplacedId`. The entry keeps an index, not a pointer, so growth of `file.messages`
        // does no harm.
        if (auto message = entry_message(record, std::nullopt, client)) {
            entry.message = file.messages.size();
            file.messages.push_back(std::move(*message));
        }
        const std::string* name = json_member_string_in_place(record, "name");
        if (type != nullptr && *type == "session_info" && name != nullptr && !is_blank(*name)) {
            entry.name = file.names.size();
            file.names.emplace_back(trim_white_space(*name));
        }
    });
    // Whatever was read before the failure is dropped. `parse_session_tree` then sees a file
    // without entries and reports that no valid messages were found.
    if (failure) {
        return {};
    }
    return file;
}

// Gives indexes into `entries`, root first. The leaf is the last entry in file order that has an
// id: with a, b (parent a) and c (parent a), the leaf is c and the result is {0, 2}, leaving b
// out.
std::vector<std::size_t> session_tree_active_branch(std::span<const SessionTreeEntry> entries) {
    std::vector<std::size_t> branch;
    SessionTreeIndex index;
    std::optional<std::size_t> leaf;
    for (std::size_t at = 0; at < entries.size(); ++at) {
        if (!entries[at].id.empty()) {
            session_tree_index_insert(index, entries[at].id, at);
            leaf = at;
        }
    }
    // With no ids at all there is no tree to follow, so all entries count as the branch in file
    // order. Once a single entry has an id, those without one are left out.
    if (!leaf) {
        for (std::size_t at = 0; at < entries.size(); ++at) {
            branch.push_back(at);
        }
        return branch;
    }
    // Guards against parents that form a loop: if a names b and b names a, the walk from b takes
    // b, then a, and stops on meeting b again. The views point into the ids of `entries`, which
    // stay unchanged during the walk.
    std::unordered_set<std::string_view> taken;
    for (std::optional<std::size_t> current = leaf; current;) {
        const SessionTreeEntry& entry = entries[*current];
        if (!taken.insert(entry.id).second) {
            break;
        }
        branch.push_back(*current);
        // A missing parent and a parent that no entry answers to both end the walk, so the branch
        // may start at an entry whose parent is not in the file.
        const auto found = entry.parent ? index.find(*entry.parent) : index.end();
        current = found != index.end() ? std::optional(found->second) : std::nullopt;
    }
    std::reverse(branch.begin(), branch.end());
    return branch;
}

std::string render_session_tree_block(const Json& block) {
    return render_content_part(block, kSessionTreeParts);
}

namespace {

// The message of an entry, as `convert_session_tree_entry` makes it; without a position, an entry
// without an id of its own is given the external id null (`kUnplacedId`), for its place to be put in.
std::optional<ImportedMessage> entry_message(const Json& entry, std::optional<std::uint64_t> position,
                                             ClientLabel client) {
    const std::string* type = json_member_string_in_place(entry, "type");
    if (type == nullptr) {
        return std::nullopt;
    }
    std::string role;
    std::string content;
    const std::string* message_role = nullptr;
    if (*type == "compaction") {
        role = "assistant";
        content = summary_heading(client, "compaction", entry);
    } else if (*type == "branch_summary") {
        role = "assistant";
        content = summary_heading(client, "branch", entry);
    } else if (*type == "message") {
        const Json* message = json_member(entry, "message");
        // Stays null for entries that are not of type "message", which is how the metadata below
        // knows whether there is a role to record. It points into `entry`, so it stays valid until
        // the end of the function.
        message_role =
            message != nullptr && message->is_object() ? json_member_string_in_place(*message, "role") : nullptr;
        if (message_role == nullptr) {
            return std::nullopt;
        }
        const std::string& kind = *message_role;
        if (kind == "user" || kind == "assistant" || kind == "toolResult") {
            // Tool results are given to the assistant. The role as written remains available under
            // the `_message_role` key.
            role = kind == "user" ? "user" : "assistant";
            // Looked at where it lies: a copy of the content would hold its text twice.
            static const Json kNoContent;
            const Json* parts = json_member(*message, "content");
            content = render_content_parts(parts != nullptr ? *parts : kNoContent, kSessionTreeParts);
        } else if (kind == "bashExecution") {
            // A command run counts as a user message, so it can satisfy the need for a user
            // message in `parse_session_tree` and be the one the title is taken from.
            role = "user";
            content = command_block(*message);
        } else if (kind == "branchSummary") {
            role = "assistant";
            content = summary_heading(client, "branch", *message);
        } else if (kind == "compactionSummary") {
            role = "assistant";
            content = summary_heading(client, "compaction", *message);
        } else {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    // Trimmed where it lies and taken over: the text may be tens of megabytes.
    trim_in_place(content);
    if (content.empty()) {
        return std::nullopt;
    }
    const std::string id = trimmed_member(entry, "id");
    const std::string prefix = metadata_prefix(client.name);
    Json metadata = Json::object();
    // The id is trimmed for the external id, so " ab " ends in "-entry-ab", and a blank id falls
    // through to the position. The `_entry_id` key below keeps the value as it stands in the
    // entry.
    if (!id.empty()) {
        metadata["external_id"] = std::string(client.name) + "-entry-" + id;
    } else if (position) {
        metadata["external_id"] = std::string(client.name) + "-entry-" + std::to_string(*position);
    } else {
        metadata["external_id"] = nullptr;
    }
    metadata[prefix + "_entry_id"] = json_member_or_null(entry, "id");
    metadata[prefix + "_entry_type"] = json_member_or_null(entry, "type");
    if (message_role != nullptr) {
        metadata[prefix + "_message_role"] = *message_role;
    }
    metadata["source_app"] = client.name;
    return build_message_taking(role, std::move(content), json_member_or_null(entry, "timestamp"),
                                std::move(metadata));
}

}  // namespace

// For callers that already know the entry's place: the external id is final at once and needs no
// later filling in.
std::optional<ImportedMessage> convert_session_tree_entry(const Json& entry, std::uint64_t position, ClientLabel client) {
    return entry_message(entry, position, client);
}

SessionTreeBranch convert_session_tree_branch(SessionTreeFile& file, std::span<const std::size_t> branch,
                                              ClientLabel client) {
    SessionTreeBranch converted;
    // Room for an entry of each: only what is filled is touched.
    converted.messages.reserve(branch.size());
    std::string placed;
    // The position counts each entry of the branch, including those without a message. If a name
    // entry comes first and a message without an id second, that message ends in "-entry-1".
    for (std::uint64_t position = 0; position < branch.size(); ++position) {
        const SessionTreeEntry& entry = file.entries[branch[position]];
        if (entry.message != SessionTreeEntry::kNothing) {
            ImportedMessage& message = converted.messages.emplace_back(std::move(file.messages[entry.message]));
            // Works on the serialized metadata, so `external_id` must stay the first key written,
            // with no space around the colon. At position 4, `{"external_id":null,"x":1}` keeps
            // its tail and gets a string ending in "-entry-4" in place of the null.
            if (std::string_view(message.metadata).starts_with(kUnplacedId)) {
                placed = R"({"external_id":)";
                append_json_string(placed, std::string(client.name) + "-entry-" + std::to_string(position));
                placed.append(std::string_view(message.metadata).substr(kUnplacedId.size()));
                message.metadata = placed;
            }
        }
        // Later names replace earlier ones, so the name nearest the leaf wins, and names set on
        // other branches have no effect.
        if (entry.name != SessionTreeEntry::kNothing) {
            converted.name = file.names[entry.name];
        }
    }
    return converted;
}

SessionResult<ImportedSession> parse_session_tree(const SessionIo& io, const std::string& path,
                                                  ClientLabel client) {
    SessionTreeFile file = read_session_tree_file(io, path, client);
    const std::vector<std::size_t> branch = session_tree_active_branch(file.entries);
    SessionTreeBranch converted = convert_session_tree_branch(file, branch, client);
    ImportedSession session;
    session.messages = std::move(converted.messages);
    const std::string label(client.label);
    if (session.messages.empty()) {
        return SessionError("No valid user/assistant messages found in " + label + " session file");
    }
    // The pointer goes into `session.messages`, so that vector must not change until the title has
    // been taken from `first_user`.
    const auto first_with_role = [&](std::string_view role) -> const ImportedMessage* {
        const auto found = std::find_if(session.messages.begin(), session.messages.end(),
                                        [&](const ImportedMessage& message) { return message.role == role; });
        return found != session.messages.end() ? &*found : nullptr;
    };
    const ImportedMessage* first_user = first_with_role("user");
    if (first_user == nullptr || first_with_role("assistant") == nullptr) {
        return SessionError(label + " session needs at least one user and one assistant message");
    }

    const Json& header = file.header();
    const std::string* header_id = json_member_string_in_place(header, "id");
    const std::string stem = file_stem_text(path);
    const std::string session_id = header_id != nullptr ? *header_id : stem;
    const std::string* cwd_text = json_member_string_in_place(header, "cwd");
    std::optional<std::string> cwd;
    std::optional<std::string> project;
    // An empty `cwd` is treated like a missing one and leaves both workspace and project unset.
    // With "/home/u/app" the workspace is the whole path and the project is "app".
    if (cwd_text != nullptr && !cwd_text->empty()) {
        cwd = *cwd_text;
        project = std::string(last_path_component(*cwd));
    }

    // The title comes from the name on the branch, then from the first user message cut to
    // `kPiTitleChars`. If that gives none either, it is made from the label and the project, or
    // the file's stem when there is no project.
    std::optional<std::string> title = std::move(converted.name);
    if (!title) {
        title = truncate_title(first_user->content, kPiTitleChars);
    }
    if (!title) {
        title = label + " session - " + (project ? *project : stem);
    }

    session.thread_id = std::string(client.name) + "-" + slugify(session_id);
    session.title = std::move(*title);
    session.source = client.name;
    session.project = project;
    session.workspace = cwd;
    Json& metadata = session.metadata.get();
    stamp_session_origin(
        metadata,
        {.session_id = session_id, .app_id_key = metadata_prefix(client.name) + "_session_id", .file_path = path},
        Json::object({{"timestamp", json_member_or_null(header, "timestamp")},
                      {"cwd", cwd ? Json(*cwd) : Json(nullptr)}}));
    // The two counts differ when the file holds entries off the active branch: three entries of
    // which two lie on the branch give 2 and 3.
    metadata["branch_entry_count"] = branch.size();
    metadata["total_entry_count"] = file.entries.size();
    return session;
}

}  // namespace tolv::sessions
