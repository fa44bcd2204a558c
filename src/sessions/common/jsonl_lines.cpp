/*
 * Feeds a JSONL stream to a callback, as numbered trimmed lines or as parsed objects. The entry
 * points that take a path open the stream and return a failure to open as an error value; every
 * line variant ends in the one loop of `read_lines`, which pulls views out of a LineReader. Who
 * checks the UTF-8 differs: the reader does for plain lines, the callback for parsed objects. Two
 * helpers at the end derive a file's time and its name without extension.
 */
#include "sessions/common/jsonl_lines.h"

#include <nlohmann/json.hpp>

#include "core/file_system.h"
#include "core/json/shaped_json.h"
#include "core/output/unicode_text.h"
#include "sessions/common/line_reader.h"
#include "sessions/common/paths.h"

namespace tolv::sessions {

std::optional<SessionError> for_each_jsonl_line(const SessionIo& io, const std::string& path,
                                                const std::function<void(std::uint64_t, std::string_view)>& on_line) {
    std::unique_ptr<ReadStream> stream;
    try {
        // Only the opening needs a catch here: LineReader catches a FileError raised by a later
        // read and reports it as `LineKind::Error`.
        stream = io.fs.open(path);
    } catch (const FileError& error) {
        return SessionError(error.what());
    }
    return for_each_jsonl_line_in(io, path, *stream, on_line);
}

namespace {

// Bad bytes found by the reader and bad bytes found by a callback both end here, so the message is
// the same whichever side did the check.
SessionError invalid_utf8_failure(std::uint64_t number) {
    return SessionError("stream did not contain valid UTF-8 (line " + std::to_string(number) + ")");
}

// The lines of the stream, as `for_each_jsonl_line_in` describes, each handed with the release of its
// memory (see `for_each_padded_jsonl_line`). With `checked` false the lines are handed over unchecked,
// and `on_line` answers whether the line it was given is valid UTF-8.
template <class OnLine>
std::optional<SessionError> read_lines(const SessionIo& io, std::string_view path, ReadStream& stream, bool checked,
                                       OnLine&& on_line) {
    LineReader reader(stream, io.max_line_bytes);
    // Has to come before the first `next_view`, which would otherwise check each line itself and
    // fail on it before the callback is asked.
    if (!checked) {
        reader.leave_utf8_to_caller();
    }
    // Holds the reader by reference, so a callback must not keep it beyond this call.
    const std::function<void()> release = [&reader] { reader.release_line(); };
    for (std::uint64_t number = 1;; ++number) {
        std::string_view text;
        bool terminated = false;
        switch (reader.next_view(text, terminated)) {
            case LineKind::End:
                return std::nullopt;
            case LineKind::Error:
                // The reader hands back the offending line when its bytes were the trouble.
                if (!text.empty() && !is_valid_utf8(text)) {
                    return invalid_utf8_failure(number);
                }
                // Here the gathered text is empty or valid, so the read itself failed and the
                // stream's own reason is given; the fixed text below stands in when that reason is
                // empty.
                if (!reader.stream_error().empty()) {
                    return SessionError(reader.stream_error());
                }
                return SessionError("the file could not be read to its end");
            case LineKind::TooLong:
                tell_long_line_skipped(io, path, number);
                continue;
            case LineKind::Line:
                break;
        }
        const std::string_view trimmed = trim_white_space(text);
        // `text` is looked at again after a false answer, so a callback that answers false must
        // not have released the line.
        if (!trimmed.empty() && !on_line(number, trimmed, release)) {
            // A last line cut inside a character is still being written (see LineReader).
            if (!terminated && ends_inside_a_character(text)) {
                return std::nullopt;
            }
            return invalid_utf8_failure(number);
        }
    }
}

}  // namespace

std::optional<SessionError> for_each_jsonl_line_in(
    const SessionIo& io, std::string_view path, ReadStream& stream,
    const std::function<void(std::uint64_t, std::string_view)>& on_line) {
    return read_lines(io, path, stream, true,
                      [&](std::uint64_t number, std::string_view text, const std::function<void()>&) {
                          // The reader has already checked this line, so the callback's answer is
                          // fixed at true.
                          on_line(number, text);
                          return true;
                      });
}

std::optional<SessionError> for_each_padded_jsonl_line(
    const SessionIo& io, const std::string& path,
    const std::function<void(std::uint64_t, std::string_view, const std::function<void()>&)>& on_line) {
    std::unique_ptr<ReadStream> stream;
    try {
        stream = io.fs.open(path);
    } catch (const FileError& error) {
        return SessionError(error.what());
    }
    return read_lines(io, path, *stream, true,
                      [&](std::uint64_t number, std::string_view text, const std::function<void()>& release) {
                          on_line(number, text, release);
                          return true;
                      });
}

std::optional<SessionError> for_each_jsonl_object(const SessionIo& io, const std::string& path, const JsonShape& shape,
                                                  const std::function<void(std::uint64_t, Json&)>& on_record) {
    std::unique_ptr<ReadStream> stream;
    try {
        stream = io.fs.open(path);
    } catch (const FileError& error) {
        return SessionError(error.what());
    }
    return for_each_jsonl_object_in(io, path, *stream, shape, on_record);
}

std::optional<SessionError> for_each_jsonl_object_in(const SessionIo& io, std::string_view path, ReadStream& stream,
                                                     const JsonShape& shape,
                                                     const std::function<void(std::uint64_t, Json&)>& on_record) {
    ShapedJsonReader reader;
    // The parser checks the UTF-8 of every line it accepts; the others are checked here, before any
    // record of theirs is handed over.
    return read_lines(io, path, stream, false,
                      [&](std::uint64_t number, std::string_view line, const std::function<void()>& release) {
                          // The line lies in the line reader's memory, padded; a long one is let go
                          // once parsed.
                          auto record = reader.read_object(line, shape, true, &release);
                          // The second check runs only when the parser does not vouch for the
                          // line. Valid text that is no JSON object passes it, yields no record
                          // and is skipped; bad bytes answer false, and `read_lines` decides
                          // between a quiet end and a failure.
                          if (!reader.last_text_valid_utf8() && !is_valid_utf8_fast(line)) {
                              return false;
                          }
                          if (record) {
                              // The record is local to this call, so the callback may move out of
                              // it but must not keep a reference.
                              on_record(number, *record);
                          }
                          return true;
                      });
}

double file_info_modified_seconds(const FileInfo& info) {
    if (info.modified_ns <= 0) {
        return 0.0;
    }
    // Whole seconds and remainder are converted apart, which keeps the seconds exact:
    // 1'500'000'000 ns gives 1 + 0.5 = 1.5.
    return static_cast<double>(info.modified_ns / 1'000'000'000) +
           static_cast<double>(info.modified_ns % 1'000'000'000) / 1e9;
}

std::string file_stem_text(std::string_view path) {
    const auto name = file_name_of(path);
    if (!name || !is_valid_utf8(*name)) {
        return {};
    }
    const auto extension = extension_of(*name);
    // The extension comes without its dot, hence the extra 1: "log.jsonl" keeps 9 - 5 - 1 = 3
    // characters, "log".
    return std::string(extension ? name->substr(0, name->size() - extension->size() - 1) : *name);
}

}  // namespace tolv::sessions
