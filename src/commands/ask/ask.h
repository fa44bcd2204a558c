// The `ask` handler and the pieces of its streamed answer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "commands/ask/args.h"
#include "core/output/json_output.h"

namespace tolv {

class Context;
class TextOut;

void ask(const cli::AskArgs& args, Context& context);

// A line of the answer is held until its "\n" arrives, unless it grows past this: from then on it is
// written (or, a record header line, dropped) piece by piece as it arrives, so an answer that never
// ends its line holds no more than this.
inline constexpr std::size_t kHeldAnswerLineBytes = std::size_t{64} << 10;

// The streamed answer text not written yet: at most the start of one unterminated line.
struct StreamedAnswer {
    std::string held;
    // What became of the current line once it outgrew the hold.
    enum class Line : unsigned char { Held, Shown, Dropped } line = Line::Held;
};

// Adds `text` and writes each whole line to `out` (flushed at once), keeping the unterminated rest;
// header lines of stored records are dropped. True when text was written.
bool print_streamed_answer_lines(StreamedAnswer& answer, std::string_view text, TextOut& out);
// Writes what is left unless it is (the rest of) a record header line, and empties it. True when text
// was written.
bool flush_streamed_answer_tail(StreamedAnswer& answer, TextOut& out);
// "[type: ...", "[title: ..." or "[unit_type: ..." after trimming, in any ASCII letter case, with a
// fullwidth colon as good as a colon.
bool is_record_header_line(std::string_view line);
// "answer_status", or "answerStatus" when the result has no "answer_status"; none unless a text.
std::optional<std::string> ask_answer_status(const Json& result);
// "Search incomplete: {failed sources}." or "Search incomplete.".
std::string ask_coverage_warning(const Json& result);

}  // namespace tolv
