// Opening Codex rollouts, plain or compressed, and what every Codex reader takes from the session_meta
// record before reading further.
#include <cerrno>

#include <nlohmann/json.hpp>
#include <zstd.h>

#include "core/file_system.h"
#include "core/hash/sha256.h"
#include "core/json/bounded_json.h"
#include "core/json/shaped_json.h"
#include "core/output/ascii_case.h"
#include "core/output/unicode_text.h"
#include "sessions/codex/codex.h"
#include "sessions/common/line_reader.h"
#include "sessions/common/paths.h"

namespace tolv::sessions {
namespace {

// The bound counts blank lines too, so a file opening with eight of them is given up without a
// session_meta.
constexpr std::size_t kSessionMetaLines = 8;

// The decompressed text of a file of zstd frames, decoded as it is read. The decoder's window stays
// within the library's default limit, and the output within `cap` bytes, so neither memory nor time
// follow what a crafted frame header claims.
class ZstdReadStream final : public ReadStream {
public:
    // Takes ownership of both the source and the decoder. The input buffer has the size the
    // library recommends for one step, so memory for compressed input stays the same however large
    // the file is.
    ZstdReadStream(std::unique_ptr<ReadStream> source, ZSTD_DStream* decoder, std::string path, std::uint64_t cap)
        : m_source(std::move(source)),
          m_decoder(decoder),
          m_path(std::move(path)),
          m_cap(cap),
          m_input_buffer(ZSTD_DStreamInSize()) {}
    // A copy would hold the same decoder pointer, and the destructor would then free it twice.
    ZstdReadStream(const ZstdReadStream&) = delete;
    ZstdReadStream& operator=(const ZstdReadStream&) = delete;
    ~ZstdReadStream() override { ZSTD_freeDStream(m_decoder); }

    // Returns as soon as one decoder step has given output, so a result shorter than `size` is
    // normal and 0 means the end. The loop goes round again only while input is swallowed without
    // output, as with a frame header. Damage, truncation and a passed cap are thrown as FileError,
    // never reported as an early end.
    std::size_t read(char* buffer, std::size_t size) override {
        // With no room for output the loop could not reach its exit on output. Once finished,
        // later calls keep answering 0 without touching the source or the decoder.
        if (size == 0 || m_finished) {
            return 0;
        }
        ZSTD_outBuffer out{buffer, size, 0};
        for (;;) {
            // Refilled only when the last chunk is used up, since the decoder may stop partway
            // through it when the output buffer is full. An empty read marks the source as done,
            // but the decoder is still called after that, because it can hold decoded bytes it had
            // no room to hand over.
            if (m_input.pos == m_input.size && !m_source_done) {
                const std::size_t got = m_source->read(m_input_buffer.data(), m_input_buffer.size());
                m_input = ZSTD_inBuffer{m_input_buffer.data(), got, 0};
                m_source_done = got == 0;
            }
            const std::size_t input_before = m_input.pos;
            const std::size_t hint = ZSTD_decompressStream(m_decoder, &out, &m_input);
            if (ZSTD_isError(hint)) {
                throw FileError(m_path + ": damaged zstd data (" + ZSTD_getErrorName(hint) + ")", EIO);
            }
            // A call that neither took input nor gave output says nothing about the frame (after a
            // finished frame the decoder asks for the next one's header).
            if (m_input.pos != input_before || out.pos > 0) {
                // The decoder returns 0 exactly when a frame is fully decoded and flushed. Frames
                // may follow one another: the first ends and clears the flag, the next one's
                // header sets it again.
                m_frame_open = hint != 0;
            }
            if (out.pos > 0) {
                break;
            }
            // Reached only when this step gave no output, so nothing is left to flush. Whether
            // this is a proper end or a cut file depends on the last frame having been closed.
            if (m_source_done && m_input.pos == m_input.size) {
                if (m_frame_open) {
                    throw FileError(m_path + ": zstd data ends in the middle of a frame (truncated file)", EIO);
                }
                m_finished = true;
                return 0;
            }
        }
        m_produced += out.pos;
        // The total runs over all frames and all calls. With a cap of 100, reads of 60 and 40
        // bytes pass and one more byte throws; the chunk that crosses the line is never reported
        // to the caller as read.
        if (m_produced > m_cap) {
            throw FileError(m_path + ": decompresses to more than " + std::to_string(m_cap) + " bytes", EFBIG);
        }
        return out.pos;
    }

private:
    std::unique_ptr<ReadStream> m_source;
    ZSTD_DStream* m_decoder;
    std::string m_path;
    std::uint64_t m_cap;
    std::vector<char> m_input_buffer;
    // Points into m_input_buffer and keeps the place reached there between calls.
    ZSTD_inBuffer m_input{nullptr, 0, 0};
    std::uint64_t m_produced = 0;
    bool m_source_done = false;
    // An empty file is no zstd data either: it counts as a frame cut short.
    bool m_frame_open = true;
    bool m_finished = false;
};

// The tables are built from the inside out: the payload shape holds the address of the content
// item shape, and the record shape that of the payload shape. Each must be declared before its
// user and have static storage for the address to be a constant.
constexpr std::string_view kWholeItemTypes[] = {"input_image"};
constexpr JsonShape::Member kContentItemMembers[] = {{"type"}, {"text"}};
constexpr JsonShape kContentItemShape{kContentItemMembers, kWholeItemTypes};
constexpr JsonShape::Member kPayloadMembers[] = {
    {"type"},       {"kind"},     {"message"},     {"attachments"}, {"local_images"},
    {"images"},     {"role"},     {"content", &kContentItemShape},  {"message_id"},
    {"messageId"},  {"id"},       {"uuid"},        {"event_id"},    {"eventId"},
    {"source"},     {"file"},     {"attachment"},  {"timestamp"},   {"cwd"},
    {"git"},        {"cli_version"}, {"originator"}, {"thread_source"}};
constexpr JsonShape kPayloadShape{kPayloadMembers};
constexpr JsonShape::Member kRolloutRecordMembers[] = {{"timestamp"}, {"type"}, {"payload", &kPayloadShape}};
constexpr JsonShape kRolloutRecordShape{kRolloutRecordMembers};

}  // namespace

// The reference is to a constant of static storage, so callers may keep it for the whole run.
const JsonShape& codex_record_shape() {
    return kRolloutRecordShape;
}

// Goes by the name alone and minds case: "a.jsonl.zst" is compressed, "a.JSONL.ZST" is not. A path
// without a file name, or with one that is not valid UTF-8, counts as plain.
bool is_compressed_rollout_name(std::string_view path) {
    const auto name = file_name_of(path);
    return name && is_valid_utf8(*name) && name->ends_with(".jsonl.zst");
}

// A file that cannot be opened comes back as an error value, not an exception. Its message already
// starts with the words parse_codex_rollout would prefix, and that function checks for them, so
// the two texts must stay alike.
SessionResult<std::unique_ptr<ReadStream>> open_codex_rollout(const FileSystem& fs, const std::string& path) {
    std::unique_ptr<ReadStream> file;
    try {
        file = fs.open(path);
    } catch (const FileError& error) {
        return SessionError("Cannot read Codex session: " + std::string(error.what()));
    }
    if (!is_compressed_rollout_name(path)) {
        return file;
    }
    // The output limit grows with the compressed size, on top of a fixed floor that leaves small
    // files room to expand.
    const std::uint64_t compressed = fs.info_following(path).size;
    auto stream = zstd_read_stream(std::move(file), path, kCodexInflateFloorBytes + compressed * kCodexInflateRatioCap);
    if (!stream) {
        return SessionError("Cannot decompress Codex session: the zstd decoder could not be created");
    }
    return stream;
}

// Takes the source over in every case: when no decoder can be made the result is null and the
// source is closed with it.
std::unique_ptr<ReadStream> zstd_read_stream(std::unique_ptr<ReadStream> source, std::string path, std::uint64_t cap) {
    ZSTD_DStream* decoder = ZSTD_createDStream();
    if (decoder == nullptr) {
        return nullptr;
    }
    return std::make_unique<ZstdReadStream>(std::move(source), decoder, std::move(path), cap);
}

// There are three outcomes: the payload object, an empty object when an overlong line comes first,
// and nullopt when the file cannot be opened or its first non-blank line is no session_meta.
// parse_codex_rollout relies on the difference between the last two.
std::optional<Json> read_codex_session_meta(const SessionIo& io, const std::string& path) {
    auto opened = open_codex_rollout(io.fs, path);
    auto* stream = std::get_if<std::unique_ptr<ReadStream>>(&opened);
    if (stream == nullptr) {
        return std::nullopt;
    }
    LineReader reader(**stream, io.max_line_bytes);
    for (std::size_t line = 0; line < kSessionMetaLines; ++line) {
        // The line is read where it lies: a session_meta line may be tens of megabytes.
        std::string_view text;
        bool terminated = false;
        const LineKind kind = reader.next_view(text, terminated);
        if (kind == LineKind::End || kind == LineKind::Error) {
            return std::nullopt;
        }
        // The empty object says that a line was there but was not read. It has no originator or
        // source, so codex_skip_error finds no reason to skip the session.
        if (kind == LineKind::TooLong) {
            tell_long_line_skipped(io, path, line + 1);
            return Json::object();
        }
        if (trim_white_space(text).empty()) {
            continue;
        }
        auto record = try_parse_outside_json(trim_white_space(text));
        // The first line with any text decides; a session_meta further down is not searched for
        // here.
        if (!record || !record->is_object()) {
            return std::nullopt;
        }
        const auto type = record->find("type");
        const auto payload = record->find("payload");
        if (type == record->end() || *type != "session_meta" || payload == record->end() || !payload->is_object()) {
            return std::nullopt;
        }
        return std::move(*payload);
    }
    return std::nullopt;
}

// Gives "rollout-7" for both "rollout-7.jsonl" and "rollout-7.jsonl.zst", so a session named after
// its file keeps its id when the file is compressed. Other names give an empty string.
std::string codex_rollout_stem(std::string_view path) {
    const auto name = file_name_of(path);
    if (!name || !is_valid_utf8(*name)) {
        return {};
    }
    constexpr std::string_view kCompressed = ".jsonl.zst";
    constexpr std::string_view kPlain = ".jsonl";
    if (name->size() > 9 && name->ends_with(kCompressed)) {
        return std::string(name->substr(0, name->size() - kCompressed.size()));
    }
    if (name->ends_with(kPlain)) {
        return std::string(name->substr(0, name->size() - kPlain.size()));
    }
    return {};
}

// Case is ignored in the comparison, but the value is returned as the file spells it, for use in
// the message.
std::optional<std::string> codex_delegated_originator(const Json& payload) {
    const auto originator = payload.find("originator");
    if (originator == payload.end() || !originator->is_string()) {
        return std::nullopt;
    }
    const auto& text = originator->get_ref<const std::string&>();
    if (equals_ignoring_ascii_case(text, "tessor-daemon") || equals_ignoring_ascii_case(text, "plimb-daemon")) {
        return text;
    }
    return std::nullopt;
}

// A value means the rollout is not an ordinary conversation and codex_skip_error will skip it;
// nullopt means nothing here speaks against reading it.
std::optional<std::string> codex_thread_source_kind(const Json& payload) {
    // A "source" object names a run that Codex started on its own behalf, whatever "thread_source" says:
    // a sub-agent rollout keeps the surface its parent was started from there.
    const auto source = payload.find("source");
    if (source != payload.end() && source->is_object()) {
        if (source->contains("subagent")) {
            return "subagent";
        }
        if (source->contains("internal")) {
            return "internal";
        }
    }
    const auto thread_source = payload.find("thread_source");
    if (thread_source == payload.end() || !thread_source->is_string()) {
        return std::nullopt;
    }
    const std::string_view kind = trim_white_space(thread_source->get_ref<const std::string&>());
    // Newer Codex writes where an ordinary session was started ("cli", "vscode") into both members.
    const bool names_start_surface = source != payload.end() && source->is_string() &&
                                     equals_ignoring_ascii_case(kind, source->get_ref<const std::string&>());
    // With thread_source "vscode" and source "VSCode" the session is ordinary. With source "cli"
    // instead, "vscode" is returned as a kind and the rollout is skipped.
    if (kind.empty() || equals_ignoring_ascii_case(kind, "user") || names_start_surface) {
        return std::nullopt;
    }
    return std::string(kind);
}

// The originator is tested before the thread source, so a delegated run that is also a sub-agent
// gets the delegation message. The reader kind changes only the wording, never the decision.
std::optional<SessionError> codex_skip_error(const Json& payload, CodexReaderKind reader) {
    const bool whole = reader == CodexReaderKind::WholeFile;
    std::optional<SessionError> error;
    if (const auto originator = codex_delegated_originator(payload)) {
        if (whole) {
            error = SessionError("Skipped Tessor-managed Codex execution trace (originator=" + *originator + ")",
                                 "Tessor owns the real conversation boundary. Use Vantorel Orvane skills or MCP inside "
                                 "Tessor; native Tessor Thread sync requires a Tessor conversation connector.");
        } else {
            error = SessionError("Skipped delegated Codex execution trace (originator=" + *originator + ")",
                                 "The owning host must provide the real conversation boundary.");
        }
    } else if (const auto kind = codex_thread_source_kind(payload)) {
        error = SessionError("Skipped Codex sub-agent rollout (" + *kind + ")",
                             std::string("Codex writes its own review, guardian and compaction agents as rollouts "
                                         "beside your conversations. ") +
                                 (whole ? "Import" : "Capture") + " the parent conversation instead.");
    }
    // Marks both cases as a deliberate skip, which sets them apart from the read errors made
    // elsewhere here.
    if (error) {
        error->skipped = true;
    }
    return error;
}

std::string codex_sha256_hex(std::string_view bytes) {
    return sha256_hex(bytes);
}

// Gives the digest of role, colon and text joined, so "user" and "hi" digest as "user:hi". Events
// and responses are matched by this value, so both sides must build it the same way.
std::string codex_message_fingerprint(std::string_view role, std::string_view text) {
    // Digested part by part: the text may be tens of megabytes.
    Sha256Stream digest;
    digest.update(role);
    digest.update(":");
    digest.update(text);
    return digest.finish_hex();
}

}  // namespace tolv::sessions
