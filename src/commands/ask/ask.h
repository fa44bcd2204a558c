// The `ask` handler and the pieces of its streamed answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/ask/args.h"
#include "core/output/json_output.h"

namespace tolv {

class Context;
class TextOut;

void ask(const cli::AskArgs& args, Context& context);

// Writes each whole line at the front of `buffer` to `out` (flushed at once) and leaves the
// unterminated rest; header lines of stored records are dropped. True when a line was written.
bool print_streamed_answer_lines(std::string& buffer, TextOut& out);
// Writes what is left of `buffer` unless it is a record header line, and empties it. True when text
// was written.
bool flush_streamed_answer_tail(std::string& buffer, TextOut& out);
// "[type: ...", "[title: ..." or "[unit_type: ..." after trimming, in any ASCII letter case, with a
// fullwidth colon as good as a colon.
bool is_record_header_line(std::string_view line);
// "answer_status", or "answerStatus" when the result has no "answer_status"; none unless a text.
std::optional<std::string> ask_answer_status(const Json& result);
// "Search incomplete: {failed sources}." or "Search incomplete.".
std::string ask_coverage_warning(const Json& result);

}  // namespace tolv
