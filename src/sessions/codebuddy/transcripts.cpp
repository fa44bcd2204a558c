// The walk over a transcript of JSON records that CodeBuddy, WorkBuddy and ZCode share: the messages
// of one transcript, and the listing entries of many. Records are streamed and cut to what is read.
#include <nlohmann/json.hpp>

#include "core/json/json_string_lists.h"
#include "core/json/shaped_json.h"
#include "core/output/unicode_text.h"
#include "sessions/codebuddy/codebuddy.h"
#include "sessions/common/imported_message.h"
#include "sessions/common/jsonl_lines.h"
#include "sessions/common/paths.h"
#include "sessions/common/text_finishing.h"
#include "sessions/common/transcript_records.h"

namespace tolv::sessions {
namespace {

// The members the record pickers read; a message or its content is kept whole, since text may come
// from any member of it.
constexpr JsonShape::Member kMetadataMembers[] = {{"messageType"}};
constexpr JsonShape kMetadataShape{kMetadataMembers};
// A key that the code below looks up, such as "uuid" or "isMeta", has to be named here, or the
// lookup finds nothing. An entry with a shape of its own is cut down further; one without is kept
// whole.
constexpr JsonShape::Member kTranscriptRecordMembers[] = {
    {"message"},   {"role"},     {"messageType"},      {"metadata", &kMetadataShape},
    {"type"},      {"content"},  {"text"},             {"prompt"},
    {"output"},    {"timestamp"}, {"createdAt"},       {"created_at"},
    {"time"},      {"sessionId"}, {"session_id"},      {"cwd"},
    {"workingDirectory"}, {"working_directory"}, {"projectPath"}, {"project_path"},
    {"uuid"},      {"id"},       {"message_id"},       {"isMeta"},
};
constexpr JsonShape kRecordShape{kTranscriptRecordMembers};

// The listing leaves the texts out.
constexpr JsonShape::Member kListedMessageMembers[] = {{"role"}, {"timestamp"}, {"sessionId"}, {"session_id"}, {"cwd"}};
constexpr JsonShape kListedMessageShape{kListedMessageMembers};
// Has no "uuid", "id", "message_id" or "isMeta" either, so `event_id_of` and `is_meta` are of no
// use on records read with this shape.
constexpr JsonShape::Member kListedRecordMembers[] = {
    {"message", &kListedMessageShape},
    {"role"},
    {"messageType"},
    {"metadata", &kMetadataShape},
    {"type"},
    {"timestamp"},
    {"createdAt"},
    {"created_at"},
    {"time"},
    {"sessionId"},
    {"session_id"},
    {"cwd"},
    {"workingDirectory"},
    {"working_directory"},
    {"projectPath"},
    {"project_path"},
};
constexpr JsonShape kListedRecordShape{kListedRecordMembers};

// The pointer leads into `record`, so the value must be copied before the record changes or goes
// away.
const Json* event_id_of(const Json& record) {
    if (!record.is_object()) {
        return nullptr;
    }
    for (const std::string_view key : {"uuid", "id", "message_id"}) {
        const auto it = record.find(key);
        // Presence decides, not the value: {"uuid": null, "id": "a"} yields the null and "id" is
        // not looked at.
        if (it != record.end()) {
            return &*it;
        }
    }
    return nullptr;
}

// Only a JSON true counts; the text "true" or the number 1 does not.
bool is_meta(const Json& record) {
    if (!record.is_object()) {
        return false;
    }
    const auto it = record.find("isMeta");
    return it != record.end() && it->is_boolean() && it->get<bool>();
}

// A record time: a date-time text, or a number of unknown unit.
std::optional<double> record_seconds(const Json& record) {
    return json_time_seconds(record_timestamp(record));
}

}  // namespace

SessionResult<TranscriptMessages> read_transcript_messages(const SessionIo& io, const std::string& path,
                                                           std::string_view client, std::string_view app,
                                                           const std::optional<std::string>& session_id,
                                                           bool tag_source_app) {
    TranscriptMessages read;
    std::optional<std::string> record_id;
    // The index of each message's record, for its external id once the session id is known.
    std::vector<std::uint64_t> indexes;
    std::uint64_t index = 0;
    auto failure = for_each_transcript_record(io, path, &kRecordShape, [&](Json& record) {
        // Taken before any early return, so passed-over records use up a number too. If records 0
        // and 2 have text and record 1 has no role, the messages are numbered 0 and 2.
        const std::uint64_t position = index++;
        // The id and the working folder are picked up before the role test, since a record that
        // makes no message may be the one that carries them. The first record to give a value
        // wins.
        if (!record_id) {
            record_id = record_session_id(record);
        }
        if (!read.cwd) {
            read.cwd = record_cwd(record);
        }
        const auto role = record_role(record);
        if (!role) {
            return;
        }
        std::string text = record_text(record);
        if (is_blank(text)) {
            return;
        }
        Json metadata = Json::object();
        // Has to be the first member set: the loop at the end overwrites this null by its byte
        // position in the serialised text.
        metadata["external_id"] = nullptr;
        if (const Json* event_id = event_id_of(record)) {
            metadata["event_id"] = *event_id;
        }
        if (tag_source_app) {
            metadata["source_app"] = std::string(client);
        }
        if (*role == "user") {
            read.has_user = true;
            // The prompt is copied here because the text is moved into the message below and must
            // not be read after that.
            if (!read.first_prompt && !is_scaffold_text(text)) {
                read.first_prompt = text;
            }
        } else if (*role == "assistant") {
            read.has_assistant = true;
        }
        // The text is taken over rather than copied: it may be tens of megabytes.
        ImportedMessage message =
            build_message_taking(*role, std::move(text), record_timestamp(record), std::move(metadata));
        if (*role == "system" || is_meta(record)) {
            message.scaffold = true;
        }
        read.messages.push_back(std::move(message));
        // Grows in step with `read.messages`; the loop below pairs the two by position, so neither
        // may be pushed without the other.
        indexes.push_back(position);
    });
    // Checked before the record count, so that a failure on the very first read is reported as
    // itself and not as a file without events.
    if (failure) {
        return transcript_read_error(std::move(*failure));
    }
    // Counts records, not messages: a file whose records all lack text succeeds with an empty
    // message list.
    if (index == 0) {
        return SessionError("No valid " + std::string(app) + " events found in session file");
    }
    // Can be settled only after the walk, as the first record with an id may come late; this is
    // why the external ids are filled in afterwards.
    read.session_id = session_id ? *session_id : record_id ? *record_id : file_stem_text(path);
    const std::string prefix = std::string(client) + "-" + read.session_id + "-message-";
    // Each metadata text was made above starting with the unset id, its first member.
    constexpr std::string_view kUnsetId = R"({"external_id":null)";
    std::string id;
    for (std::size_t i = 0; i < read.messages.size(); ++i) {
        id.clear();
        // Adds the quotes and escapes, so a session id containing a quote or backslash keeps the
        // metadata valid JSON.
        append_json_string(id, prefix + std::to_string(indexes[i]));
        std::string metadata(read.messages[i].metadata);
        // The prefix is 19 bytes long, so bytes 15 to 18, the word null, give way to the quoted
        // id. This relies on the metadata being serialised without spaces.
        metadata.replace(kUnsetId.size() - 4, 4, id);
        read.messages[i].metadata = metadata;
    }
    return read;
}

std::vector<DiscoveredSession> list_transcript_sessions(const SessionIo& io, const std::vector<std::string>& files,
                                                        const std::optional<std::string>& project,
                                                        const std::optional<std::string>& session_id,
                                                        bool keep_without_cwd) {
    std::vector<DiscoveredSession> listing;
    for (const std::string& path : files) {
        // Declared inside the loop so that no id, folder, count or time carries over from one file
        // to the next.
        std::uint64_t records = 0;
        std::optional<std::string> record_id;
        std::optional<std::string> cwd;
        std::uint64_t users = 0;
        std::uint64_t assistants = 0;
        std::optional<double> latest;
        const auto failure = for_each_transcript_record(io, path, &kListedRecordShape, [&](Json& record) {
            ++records;
            if (!record_id) {
                record_id = record_session_id(record);
            }
            if (!cwd) {
                cwd = record_cwd(record);
            }
            const auto role = record_role(record);
            // An absent role differs from both texts and leaves here too, which makes the
            // dereference below valid.
            if (role != "user" && role != "assistant") {
                return;
            }
            ++(*role == "user" ? users : assistants);
            // Keeps the largest time rather than the last one, so records out of order do no harm:
            // times 10, 30, 20 give 30.
            if (const auto seconds = record_seconds(record); seconds && (!latest || *seconds > *latest)) {
                latest = seconds;
            }
        });
        // A file that fails, even partway through, is left out with whatever was counted so far,
        // and the other files are still listed.
        if (failure || records == 0) {
            continue;
        }
        // Falls back to the file stem as the reader does, so both arrive at the same id when the
        // reader is given none.
        std::string id = record_id ? std::move(*record_id) : file_stem_text(path);
        if (session_id && id != *session_id) {
            continue;
        }
        // Without a project every file passes. With one, a known working folder must match after
        // normalising, and a missing one is decided by `keep_without_cwd` alone.
        if (project && (cwd ? normalize_path(*cwd) != *project : !keep_without_cwd)) {
            continue;
        }
        if (users == 0 || assistants == 0) {
            continue;
        }
        DiscoveredSession entry;
        entry.path = path;
        entry.session_id = std::move(id);
        entry.file_modified_at = file_modified_seconds(io.fs, path);
        // Tests whether a time was found, not its value, so a latest time of 0 is still used.
        entry.updated_at = latest ? *latest : entry.file_modified_at;
        entry.user_message_count = users;
        entry.assistant_message_count = assistants;
        listing.push_back(std::move(entry));
    }
    sort_sessions_newest_first(listing);
    return listing;
}

}  // namespace tolv::sessions
