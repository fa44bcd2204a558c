// Reading a rollout that Codex may still be writing, a batch at a time from a committed position. The
// position carries fingerprints of the file (its session_meta line, its identity, its first bytes and
// the bytes before the position), so a rollout that was replaced, cut or rewritten is read again from
// its start, with the reason, instead of being continued at a place that no longer means anything.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include <nlohmann/json.hpp>

#include "core/file_system.h"
#include "core/http/body_text.h"
#include "core/json/bounded_json.h"
#include "core/json/shaped_json.h"
#include "core/output/unicode_text.h"
#include "sessions/codex/codex.h"
#include "sessions/common/jsonl_lines.h"
#include "sessions/common/line_reader.h"
#include "sessions/common/paths.h"
#include "sessions/common/text_finishing.h"

namespace tolv::sessions {
namespace {

// Bounds both digests, so checking a cursor costs the same for a small rollout as for a huge one.
// Changing it changes the digest before any position further in than the smaller window, and
// cursors kept from before would then be reset.
constexpr std::uint64_t kDigestWindow = 4096;
// Blank lines count towards this limit: a session_meta on the eighth line after seven blank ones
// is found, one on the ninth is not.
constexpr std::size_t kIncrementalMetaLines = 8;
constexpr std::size_t kIncrementalTitleChars = 60;
// The batch size is the caller's choice and may be enormous, so the memory set aside up front is
// capped here. The vector grows past it when more messages really come.
constexpr std::uint64_t kReservedMessages = 64;
constexpr int kIncrementalParserVersion = 2;
constexpr std::string_view kNoSessionMeta = "No complete session_meta found in Codex rollout file";

using Stream = std::unique_ptr<ReadStream>;

// Turns the exception of a failed open into a returned error. Callers test for SessionError first
// and then use the stream through the variant, which owns it and so has to outlive any reader
// built on it.
SessionResult<Stream> open_plain(const SessionIo& io, const std::string& path) {
    try {
        return io.fs.open(path);
    } catch (const FileError& error) {
        return SessionError("Cannot read Codex session: " + std::string(error.what()));
    }
}

// Reads exactly `size` bytes; a stream that ends first fails.
void read_exactly(ReadStream& stream, std::string& bytes, std::uint64_t size) {
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t filled = 0;
    // One read may give fewer bytes than asked for, so the loop goes on from `filled`. A size of 0
    // skips the loop and leaves `bytes` empty.
    while (filled < bytes.size()) {
        const std::size_t got = stream.read(bytes.data() + filled, bytes.size() - filled);
        // Zero bytes here means the file ended too early, for instance because it was cut after
        // its length was taken. Throwing keeps a digest of fewer bytes from being taken for the
        // one asked for.
        if (got == 0) {
            throw FileError("the file ends after " + std::to_string(filled) + " of " + std::to_string(size) +
                                " bytes",
                            EIO);
        }
        filled += got;
    }
}

// The digest of the file's first min(n, 4096) bytes.
SessionResult<std::string> codex_prefix_digest(const SessionIo& io, const std::string& path, std::uint64_t n) {
    auto opened = open_plain(io, path);
    if (auto* error = std::get_if<SessionError>(&opened)) {
        return std::move(*error);
    }
    std::string bytes;
    try {
        // The limit is applied here, so callers can pass a whole offset: 10000 hashes the first
        // 4096 bytes, 100 hashes the first 100, and 0 gives the digest of no bytes.
        read_exactly(*std::get<Stream>(opened), bytes, std::min(n, kDigestWindow));
    } catch (const FileError& error) {
        return SessionError("Cannot verify Codex session prefix: " + std::string(error.what()));
    }
    return codex_sha256_hex(bytes);
}

// The digest of the (at most 4096) bytes just before `offset`.
SessionResult<std::string> codex_window_digest(const SessionIo& io, const std::string& path, std::uint64_t offset) {
    auto opened = open_plain(io, path);
    if (auto* error = std::get_if<SessionError>(&opened)) {
        return std::move(*error);
    }
    ReadStream& stream = *std::get<Stream>(opened);
    // Offset 10000 starts the window at 5904, and offset 100 starts it at 0. Comparing before
    // subtracting matters because the numbers are unsigned and a small offset would wrap round.
    const std::uint64_t start = offset > kDigestWindow ? offset - kDigestWindow : 0;
    try {
        seek_read_stream(stream, start);
    } catch (const FileError& error) {
        return SessionError("Cannot seek Codex session: " + std::string(error.what()));
    }
    std::string bytes;
    try {
        // For offset 10000 this asks for 4096 bytes and for offset 100 it asks for 100. Bytes
        // after the offset never enter the digest, so lines appended later leave it unchanged.
        read_exactly(stream, bytes, offset - start);
    } catch (const FileError& error) {
        return SessionError("Cannot verify Codex session checkpoint: " + std::string(error.what()));
    }
    return codex_sha256_hex(bytes);
}

// Complete lines only: a last line without a line feed may still be being written. A line is handed
// out where it lies in the reader, padded for the parser to read it in place, and a long one is let go
// once parsed: a record of tens of megabytes is not held as its line beside what is built of it.
class CompleteLines {
public:
    // Lengths are counted from where the stream stands now. A caller that wants to begin at a
    // later position must seek before building this object.
    CompleteLines(ReadStream& stream, std::size_t max_line_bytes)
        : m_reader(stream, max_line_bytes), m_release([this] { m_reader.release_line(); }) {}
    // `m_release` points back at its own reader.
    CompleteLines(const CompleteLines&) = delete;
    CompleteLines& operator=(const CompleteLines&) = delete;

    // `Line` may carry empty text, which callers pass over themselves. `Failed` means the stream
    // broke, with the reason in `stream_error()`.
    enum class Outcome : std::uint8_t { Line, Unusable, TooLong, Stop, Failed };

    // The next complete line, `text` viewing it (followed by `kJsonTextPadding` readable bytes) until
    // the next call or `release()`. `Unusable`: a complete line whose bytes cannot be JSON (not UTF-8);
    // `TooLong`: one longer than the cap; `Stop`: the end, or a last line without a line feed, not
    // consumed.
    Outcome next(std::string_view& text) {
        bool terminated = false;
        const LineKind kind = m_reader.next_view(text, terminated);
        // An error without a stream error concerns the bytes of this one line. It falls through
        // and becomes `Unusable` if the line is complete, so reading can go on after it.
        if (kind == LineKind::Error && !m_reader.stream_error().empty()) {
            return Outcome::Failed;
        }
        // This comes before the lengths are updated. An unfinished last line, even one over the
        // cap, therefore adds nothing to the position and is read again from its first byte by a
        // later call.
        if (kind == LineKind::End || !terminated) {
            return Outcome::Stop;
        }
        // The length is taken before the kind is looked at, so lines that cannot be used still
        // move the position. If the reader had consumed 120 bytes and now stands at 200, the line
        // with its break is 80 long.
        m_length = m_reader.consumed() - m_before;
        m_before = m_reader.consumed();
        if (kind != LineKind::Line) {
            return kind == LineKind::TooLong ? Outcome::TooLong : Outcome::Unusable;
        }
        return Outcome::Line;
    }

    // Gives up the memory of the line last handed out when it was long (its view is then gone).
    const std::function<void()>& release() const { return m_release; }
    // Bytes of the last complete line with its line break.
    std::uint64_t length() const { return m_length; }
    const std::string& stream_error() const { return m_reader.stream_error(); }

private:
    LineReader m_reader;
    std::function<void()> m_release;
    // The count of bytes consumed up to the end of the last complete line.
    std::uint64_t m_before = 0;
    std::uint64_t m_length = 0;
};

// What prepare_codex_incremental settles before read_batch reads messages. The offset and ordinal
// stay 0 without a cursor or after a reset, and `reset_reason` is set only when a given cursor was
// refused.
struct Start {
    std::string session_meta_digest;
    std::string title;
    std::string source_identity;
    std::optional<std::string> reset_reason;
    Json payload;
    std::uint64_t committed_offset = 0;
    std::uint64_t line_ordinal = 0;
    // Taken once, before any line is read. It bounds the batch and is handed on in the cursor,
    // where the next call compares it with the new length.
    std::uint64_t observed_file_len = 0;
    // Chooses the one kind of record that becomes messages: "response_item" when true, "event_msg"
    // when false.
    bool response_items = false;
};

// Used when no user prompt serves as a title. A cwd that is missing or not a string gives the
// plain name.
std::string fallback_title(const Json& payload) {
    const auto cwd = payload.find("cwd");
    if (cwd != payload.end() && cwd->is_string()) {
        return "Codex: " + std::string(last_path_component(cwd->get_ref<const std::string&>()));
    }
    return "Codex Session";
}

// What the whole file says: whether it holds event messages, and the first real prompt of each kind.
struct Scan {
    // Set by an event that yields a turn, not by just any "event_msg" record. It can be true while
    // `event_title` is still empty, as when only the assistant has spoken.
    bool has_events = false;
    std::optional<std::string> event_title;
    std::optional<std::string> response_title;
};

void offer_title(std::optional<std::pair<std::string, std::string>> turn, std::optional<std::string>& title) {
    // The first fitting prompt wins and later offers change nothing. Assistant turns and scaffold
    // text are passed over, so the search goes on behind them.
    if (turn && !title && turn->first == "user" && !is_scaffold_text(turn->second)) {
        title = std::move(turn->second);
    }
}

// Calls `on_record` with each complete line's object until it returns false or the lines run out.
std::optional<SessionError> for_each_complete_record(const SessionIo& io, const std::string& path,
                                                     const std::function<bool(Json&)>& on_record) {
    auto opened = open_plain(io, path);
    if (auto* error = std::get_if<SessionError>(&opened)) {
        return std::move(*error);
    }
    // The reader borrows the stream held by `opened`, so both live until the walk ends.
    CompleteLines lines(*std::get<Stream>(opened), io.max_line_bytes);
    ShapedJsonReader parser;
    std::string_view text;
    // Each `continue` in the switch belongs to this loop, so skipped and empty lines are counted
    // too. `number` stays the line's place in the file, counted from 1, as the notice about a long
    // line needs it.
    for (std::uint64_t number = 1;; ++number) {
        switch (lines.next(text)) {
            case CompleteLines::Outcome::Failed:
                return SessionError("Cannot read Codex session: " + lines.stream_error());
            case CompleteLines::Outcome::Stop:
                return std::nullopt;
            case CompleteLines::Outcome::TooLong:
                tell_long_line_skipped(io, path, number);
                continue;
            case CompleteLines::Outcome::Unusable:
                continue;
            case CompleteLines::Outcome::Line:
                break;
        }
        if (text.empty()) {
            continue;
        }
        // The parser is given `release` so that it can drop a long line once it is parsed. `text`
        // must not be used after this call. A line that yields no object is passed over without
        // ending the walk.
        auto record = parser.read_object(text, codex_record_shape(), true, &lines.release());
        if (record && !on_record(*record)) {
            return std::nullopt;
        }
    }
}

// A missing type, or one that is not a string, is simply no match. The value is compared in place,
// without a copy.
bool has_type(const Json& record, std::string_view type) {
    const auto it = record.find("type");
    return it != record.end() && it->is_string() && it->get_ref<const std::string&>() == type;
}

// Finds a title for a cursor that has none, searching from the start of the file rather than from
// the cursor's position. It keeps to the cursor's mode and does not decide the mode again.
SessionResult<std::string> codex_incremental_title(const SessionIo& io, const std::string& path, bool response_items,
                                                   const Json& payload) {
    std::optional<std::string> title;
    const auto failure = for_each_complete_record(io, path, [&](Json& record) {
        if (response_items && has_type(record, "response_item")) {
            offer_title(codex_response_turn(record), title);
        } else if (!response_items && has_type(record, "event_msg")) {
            // The record is not needed after this, so its text and images are moved into the turn
            // instead of being copied.
            offer_title(codex_event_turn(std::move(record)), title);
        }
        // Returning false once a title is found ends the walk, so the rest of a long file is not
        // read for it.
        return !title;
    });
    if (failure) {
        return *failure;
    }
    return title ? truncate_title(*title, kIncrementalTitleChars) : fallback_title(payload);
}

// The identity of the file and its length, as one look at it.
SessionResult<FileInfo> stat_rollout(const SessionIo& io, const std::string& path) {
    // Length and identity come from the same look-up. Two separate ones could describe two
    // different files if the rollout were replaced in between.
    const FileInfo info = io.fs.info_following(path);
    if (info.exists()) {
        return info;
    }
    // The look-up keeps no reason; opening tells it.
    try {
        io.fs.open(path);
    } catch (const FileError& error) {
        return SessionError("Cannot stat Codex session: " + std::string(error.what()));
    }
    // Reached when the open succeeds although the look-up found nothing, for instance because the
    // file appeared in between. The call still fails, since there is no length or identity to work
    // with.
    return SessionError("Cannot stat Codex session: " + std::string(std::strerror(ENOENT)));
}

// The first non-empty line, which must be a complete session_meta record.
SessionResult<std::pair<std::string, Json>> read_session_meta_line(const SessionIo& io, const std::string& path) {
    auto opened = open_plain(io, path);
    if (auto* error = std::get_if<SessionError>(&opened)) {
        return std::move(*error);
    }
    CompleteLines lines(*std::get<Stream>(opened), io.max_line_bytes);
    std::string_view text;
    for (std::size_t count = 0; count < kIncrementalMetaLines; ++count) {
        switch (lines.next(text)) {
            case CompleteLines::Outcome::Failed:
                return SessionError("Cannot read Codex session: " + lines.stream_error());
            // A session_meta line still without its line feed counts as absent. A later call can
            // succeed once Codex has finished the line.
            case CompleteLines::Outcome::Stop:
                return SessionError(std::string(kNoSessionMeta));
            // The cursor is keyed by the meta line's text: without it nothing can be read.
            case CompleteLines::Outcome::TooLong:
            case CompleteLines::Outcome::Unusable:
                return SessionError("Invalid Codex session metadata: the line is not UTF-8 text of a usable length");
            case CompleteLines::Outcome::Line:
                break;
        }
        if (text.empty()) {
            continue;
        }
        Json record;
        try {
            // No `release()` here, unlike in the record walk: `text` is needed again below, when
            // the line itself is returned for its digest.
            record = parse_outside_json(text);
        } catch (const Error& error) {
            return SessionError("Invalid Codex session metadata: " + std::string(error.what()));
        }
        // The search ends at the first line that is not empty. A session_meta further down, behind
        // some other record, is not accepted.
        if (!record.is_object() || !has_type(record, "session_meta")) {
            return SessionError(std::string(kNoSessionMeta));
        }
        const auto payload = record.find("payload");
        if (payload == record.end() || !payload->is_object()) {
            return SessionError("Codex session_meta payload is missing");
        }
        // The text is copied because the view points into `lines`, which ends with this function.
        return std::make_pair(std::string(text), std::move(*payload));
    }
    return SessionError(std::string(kNoSessionMeta));
}

// Why the cursor no longer describes the file; none when reading may continue from it.
SessionResult<std::optional<std::string>> check_cursor(const SessionIo& io, const std::string& path,
                                                       const CodexIncrementalCursor& cursor, const Start& start) {
    using Reason = std::optional<std::string>;
    // The values already in hand are compared first and the two digests, which read the file, come
    // last. The first mismatch gives the reason.
    if (start.session_meta_digest != cursor.session_meta_digest) {
        return Reason("session_meta_changed");
    }
    // Catches a file put in place of the old one with the same session_meta line.
    if (start.source_identity != cursor.source_identity) {
        return Reason("source_identity_changed");
    }
    const std::uint64_t length = start.observed_file_len;
    // With 900 bytes committed and 1000 seen last time, a length of 950 still counts as shrunk,
    // although the committed part would fit. The first half also keeps the anchor read from
    // running past the end of the file.
    if (cursor.committed_offset > length || length < cursor.observed_file_len) {
        return Reason("source_shrank");
    }
    // Without this test the prefix read would run past the end and turn a reset into an error.
    // Cursors made by read_batch have a `head_len` no larger than their committed offset, which
    // was compared above.
    if (cursor.head_len > length) {
        return Reason("committed_prefix_changed");
    }
    // Only the bytes that the cursor had covered are hashed, so a rollout that merely grew gives
    // the same digest.
    auto head = codex_prefix_digest(io, path, cursor.head_len);
    if (auto* error = std::get_if<SessionError>(&head)) {
        return std::move(*error);
    }
    if (std::get<std::string>(head) != cursor.head_digest) {
        return Reason("committed_prefix_changed");
    }
    // This checks the other end of the committed part. At offset 100 both digests cover the same
    // 100 bytes; at 10000 this one covers bytes 5904 to 9999.
    auto anchor = codex_window_digest(io, path, cursor.committed_offset);
    if (auto* error = std::get_if<SessionError>(&anchor)) {
        return std::move(*error);
    }
    if (std::get<std::string>(anchor) != cursor.anchor_digest) {
        return Reason("committed_prefix_changed");
    }
    return Reason();
}

SessionResult<Start> prepare_codex_incremental(const SessionIo& io, const std::string& path,
                                               const std::optional<CodexIncrementalCursor>& cursor) {
    auto info = stat_rollout(io, path);
    if (auto* error = std::get_if<SessionError>(&info)) {
        return std::move(*error);
    }
    Start start;
    // The length is fixed before anything is read. What Codex appends during the call is left
    // mostly to the next one, which takes a new length.
    start.observed_file_len = std::get<FileInfo>(info).size;
    start.source_identity = codex_source_identity(std::get<FileInfo>(info));
    auto meta = read_session_meta_line(io, path);
    if (auto* error = std::get_if<SessionError>(&meta)) {
        return std::move(*error);
    }
    auto& [meta_line, payload] = std::get<std::pair<std::string, Json>>(meta);
    start.session_meta_digest = codex_sha256_hex(meta_line);
    start.payload = std::move(payload);

    if (cursor) {
        auto reason = check_cursor(io, path, *cursor, start);
        if (auto* error = std::get_if<SessionError>(&reason)) {
            return std::move(*error);
        }
        start.reset_reason = std::move(std::get<std::optional<std::string>>(reason));
        if (!start.reset_reason) {
            // The mode is carried over, not worked out again, so that one run of batches does not
            // mix messages of both kinds. If events turn up later in response mode, read_batch
            // notices and starts over.
            start.response_items = cursor->response_items;
            start.committed_offset = cursor->committed_offset;
            start.line_ordinal = cursor->line_ordinal;
            // A title kept in the cursor saves walking the file again for each batch.
            if (!cursor->title.empty()) {
                start.title = cursor->title;
                return start;
            }
            auto title = codex_incremental_title(io, path, start.response_items, start.payload);
            if (auto* error = std::get_if<SessionError>(&title)) {
                return std::move(*error);
            }
            start.title = std::move(std::get<std::string>(title));
            return start;
        }
    }

    // Reached without a cursor or with a refused one. In the second case `reset_reason` is already
    // set and is kept, while the position is still at the start.
    Scan scan;
    const auto failure = for_each_complete_record(io, path, [&](Json& record) {
        if (has_type(record, "event_msg")) {
            if (auto turn = codex_event_turn(std::move(record))) {
                scan.has_events = true;
                offer_title(std::move(turn), scan.event_title);
            }
        } else if (has_type(record, "response_item")) {
            offer_title(codex_response_turn(record), scan.response_title);
        }
        // The walk goes through the whole file, because an event turn may come after any number of
        // response items and would still change the mode.
        return true;
    });
    if (failure) {
        return *failure;
    }
    start.response_items = !scan.has_events;
    // When there are events but none gives a title, the folder name is used. A title from the
    // response items is not borrowed.
    const std::optional<std::string>& title = scan.has_events ? scan.event_title : scan.response_title;
    start.title = title ? truncate_title(*title, kIncrementalTitleChars) : fallback_title(start.payload);
    return start;
}

// Prefers the recorded id, then the stem of the file name, then "unknown". The result becomes part
// of the thread id and of each message id, so a change here would make messages already imported
// look new.
std::string session_id_of(const Json& payload, const std::string& path) {
    const auto id = payload.find("id");
    if (id != payload.end() && id->is_string() && !is_blank(id->get_ref<const std::string&>())) {
        return id->get<std::string>();
    }
    const auto name = file_name_of(path);
    if (!name || !is_valid_utf8(*name)) {
        return "unknown";
    }
    return file_stem_text(path);
}

Json session_metadata(const std::string& session_id, const Json& payload, const std::string& path) {
    Json metadata = Json::object();
    stamp_session_origin(metadata, {.session_id = session_id, .file_path = path}, codex_session_members(payload));
    metadata["incremental_parser_version"] = kIncrementalParserVersion;
    return metadata;
}

// Prepares the start, seeks to it, turns lines into messages until the batch is full or the text
// ends, and then fingerprints the new position. `may_restart` is true for the outer call and false
// for the repeated one, which limits the recursion to one level.
SessionResult<CodexIncrementalBatch> read_batch(const SessionIo& io, const std::string& path,
                                                const std::optional<CodexIncrementalCursor>& cursor,
                                                std::uint64_t batch_size, bool may_restart) {
    // A batch of zero would leave the position where it was, and a caller looping until the end
    // would never get there.
    if (batch_size == 0) {
        return SessionError("Codex incremental batch size must be greater than zero");
    }
    // Positions are byte offsets of text lines in the file itself, so they have no meaning inside
    // compressed data.
    if (is_compressed_rollout_name(path)) {
        return SessionError("Compressed Codex rollout cannot be read incrementally: " + http::decode_utf8_lossy(path));
    }
    auto prepared = prepare_codex_incremental(io, path, cursor);
    if (auto* error = std::get_if<SessionError>(&prepared)) {
        return std::move(*error);
    }
    Start& start = std::get<Start>(prepared);
    // Has to wait for the preparation, since the decision rests on the session_meta payload.
    if (auto skipped = codex_skip_error(start.payload, CodexReaderKind::Incremental)) {
        return std::move(*skipped);
    }
    const std::string session_id = session_id_of(start.payload, path);

    auto opened = open_plain(io, path);
    if (auto* error = std::get_if<SessionError>(&opened)) {
        return std::move(*error);
    }
    ReadStream& stream = *std::get<Stream>(opened);
    try {
        // The seek comes before `lines` is built, because the reader starts counting and reading
        // at the stream's current place.
        seek_read_stream(stream, start.committed_offset);
    } catch (const FileError& error) {
        return SessionError("Cannot seek Codex session: " + std::string(error.what()));
    }

    CodexIncrementalBatch batch;
    std::vector<ImportedMessage>& messages = batch.session.messages;
    messages.reserve(static_cast<std::size_t>(std::min(batch_size, kReservedMessages)));
    CompleteLines lines(stream, io.max_line_bytes);
    ShapedJsonReader parser;
    // `offset` and `ordinal` move together: the byte where the next line starts and that line's
    // index, counted from 0 at the start of the file. Both go into the cursor, and if they drifted
    // apart, later message ids would change.
    std::uint64_t offset = start.committed_offset;
    std::uint64_t ordinal = start.line_ordinal;
    std::string_view text;
    // The batch size limits messages, not lines, so a batch may pass over many other records. If
    // an unfinished line is completed after the length was taken, `offset` can end beyond that
    // length.
    while (offset < start.observed_file_len && messages.size() < batch_size) {
        const auto outcome = lines.next(text);
        if (outcome == CompleteLines::Outcome::Failed) {
            return SessionError("Cannot read Codex session: " + lines.stream_error());
        }
        // The unfinished line is not counted in `offset` or `ordinal`, so the next call begins
        // with it.
        if (outcome == CompleteLines::Outcome::Stop) {
            break;
        }
        // Counted before any filter, so the ordinal depends only on the line's place. The third
        // line of the file has ordinal 2 whether or not the second one could be used.
        const std::uint64_t line_ordinal = ordinal++;
        offset += lines.length();
        if (outcome == CompleteLines::Outcome::TooLong) {
            // Ordinals start at 0 and the notice counts lines from 1, as for_each_complete_record
            // does.
            tell_long_line_skipped(io, path, line_ordinal + 1);
        }
        if (outcome == CompleteLines::Outcome::Unusable || outcome == CompleteLines::Outcome::TooLong) {
            ++batch.skipped_lines;
            continue;
        }
        // An empty line moves the position but is not reported as skipped.
        if (text.empty()) {
            continue;
        }
        // A line that is no JSON object is passed over rather than failing every later call: the
        // identities of the messages after it stay the same, being made of line ordinals.
        auto record = parser.read_object(text, codex_record_shape(), true, &lines.release());
        if (!record) {
            ++batch.skipped_lines;
            continue;
        }
        // Stays empty for records of the other kind. In response mode an event is moved out of
        // `record` by the test itself, and the empty message then ends this pass before `record`
        // is used again.
        std::optional<CodexMessage> message;
        if (start.response_items) {
            if (has_type(*record, "response_item")) {
                message = parse_codex_response_message(*record);
            } else if (has_type(*record, "event_msg") && codex_event_turn(std::move(*record))) {
                // In the repeated read such an event is passed over instead of starting another
                // restart.
                if (!may_restart) {
                    continue;
                }
                // Without a cursor the file is scanned again from its start, and the scan can now
                // choose event mode. The messages gathered so far are dropped with `batch`, and
                // the caller gets the whole session anew with the reason. An error from the
                // repeated read is returned as it is.
                auto fresh = read_batch(io, path, std::nullopt, batch_size, false);
                if (auto* restarted = std::get_if<CodexIncrementalBatch>(&fresh)) {
                    restarted->reset_reason = "clean_event_stream_appeared";
                }
                return fresh;
            }
        } else if (has_type(*record, "event_msg")) {
            // Moves the text out of the payload only. The record's "timestamp" lies beside the
            // payload and can still be read below.
            message = take_codex_event_message(*record);
        }
        if (!message) {
            continue;
        }
        const auto timestamp = record->find("timestamp");
        // A message whose text and attachments come to nothing gives no entry, but its line stays
        // consumed.
        if (auto built = build_codex_ordinal_message(std::move(*message), line_ordinal, session_id,
                                                     timestamp != record->end() ? *timestamp : Json(nullptr))) {
            messages.push_back(std::move(*built));
        }
    }

    // Both digests are read from the file again at the new offset, in the same way check_cursor
    // will recompute them. If either read fails, no batch is returned and the position does not
    // advance.
    auto anchor = codex_window_digest(io, path, offset);
    if (auto* error = std::get_if<SessionError>(&anchor)) {
        return std::move(*error);
    }
    auto head = codex_prefix_digest(io, path, offset);
    if (auto* error = std::get_if<SessionError>(&head)) {
        return std::move(*error);
    }

    ImportedSession& session = batch.session;
    // The same form as `thread_id_of` in messages.cpp, which the attachments are collected under.
    // The two have to stay alike.
    session.thread_id = "codex-" + session_id;
    session.title = start.title;
    session.source = "codex";
    const auto cwd = start.payload.find("cwd");
    if (cwd != start.payload.end() && cwd->is_string()) {
        session.workspace = cwd->get<std::string>();
    }
    session.metadata.get() = session_metadata(session_id, start.payload, path);
    batch.session_meta_digest = std::move(start.session_meta_digest);
    batch.anchor_digest = std::move(std::get<std::string>(anchor));
    batch.source_identity = std::move(start.source_identity);
    batch.head_digest = std::move(std::get<std::string>(head));
    batch.reset_reason = std::move(start.reset_reason);
    batch.committed_offset = offset;
    batch.line_ordinal = ordinal;
    // Must match the limit used by codex_prefix_digest: offset 10000 gives 4096, offset 100 gives
    // 100.
    batch.head_len = std::min(offset, kDigestWindow);
    batch.observed_file_len = start.observed_file_len;
    batch.response_items = start.response_items;
    // False when the batch filled up early and also when an unfinished line remains. In a file of
    // 1000 bytes whose last 40 have no line feed, 960 are committed and this is false.
    batch.reached_end = offset >= start.observed_file_len;
    return batch;
}

}  // namespace

// Copies the position part of the batch and adds the title and mode, which is what the next call
// needs to continue without scanning the file again.
CodexIncrementalCursor CodexIncrementalBatch::cursor() const {
    return {static_cast<const SessionReadPosition&>(*this), session.title, response_items};
}

std::string_view codex_parser_mode(bool response_items) {
    return response_items ? "response" : "event";
}

std::optional<bool> codex_response_items_mode(std::string_view parser_mode) {
    if (parser_mode == "response") {
        return true;
    }
    if (parser_mode == "event") {
        return false;
    }
    // An unknown word gives no mode instead of a default, so the caller has to decide. The two
    // known words must stay those of codex_parser_mode.
    return std::nullopt;
}

// Prefers the creation time and uses device and inode when there is none, giving "btime:5000" or
// "66:1234". The text is compared as a whole with the one in the cursor, so a change of form would
// reset the cursors kept from before.
std::string codex_source_identity(const FileInfo& info) {
    if (info.born_ns) {
        return "btime:" + std::to_string(*info.born_ns);
    }
    return std::to_string(info.device) + ":" + std::to_string(info.inode);
}

SessionResult<CodexIncrementalBatch> read_codex_incremental(const SessionIo& io, const std::string& path,
                                                            const std::optional<CodexIncrementalCursor>& cursor,
                                                            std::uint64_t batch_size) {
    // The outer call may start over once if events appear in a rollout read as response items.
    return read_batch(io, path, cursor, batch_size, true);
}

}  // namespace tolv::sessions
