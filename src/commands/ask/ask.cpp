// `ask`: one question to the memory server, whose answer arrives as server-sent events and is shown
// line by line while it is produced.
#include "commands/ask/ask.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>

#include "core/api/api_client.h"
#include "core/api/event_stream.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/formatted_lines.h"
#include "core/json/json_document.h"
#include "core/json/json_read.h"
#include "core/output/text_out.h"
#include "core/output/unicode_text.h"
#include "core/space/resolve_space.h"
#include "core/streams.h"

namespace tolv {
namespace {

constexpr std::string_view kFullwidthColon = "\uFF1A";

// What one run keeps while the stream is read.
struct AskState {
    StreamedAnswer answer;
    bool printed = false;
    bool searching_note_shown = false;
    std::optional<std::string> pending_error;
    // The result event held as it came: only what is shown of it is built.
    std::optional<JsonDocument> result;
};

// The members of an event that `handle_frame` reads.
constexpr std::string_view kFrameMembers[] = {"type", "content", "name", "message"};
// The members of the result that the text shows.
constexpr std::string_view kShownResultMembers[] = {"answer", "answer_status", "answerStatus", "coverage"};

std::string joined_words(const std::vector<std::string>& words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += words[i];
    }
    return std::string(trim_white_space(text));
}

// A stdout that no longer takes text ends the command: nobody reads the rest of the answer. The end
// of the run tells why, as for any command: a reader that went away is no failure, output that was
// lost is ("writing standard output: {reason}").
void check_stdout(Context& context) {
    if (!context.streams().out) {
        throw Exit{0};
    }
}

Json body_for(const std::string& question, const cli::AskArgs& args, const std::optional<std::string>& space_id) {
    Json body = Json::object();
    body["content"] = question;
    body["source"] = "cli";
    body["intent"] = "question";
    body["persist"] = !args.ephemeral;
    body["space_id"] = space_id ? Json(*space_id) : Json(nullptr);
    return body;
}

void handle_frame(JsonDocument& event, AskState& state, Context& context) {
    const Json frame = event.root().picked(kFrameMembers);
    const auto type = json_member_text(frame, "type");
    if (!type) {
        return;
    }
    if (*type == "text") {
        const auto content = json_member_text(frame, "content");
        if (!context.json() && content) {
            if (print_streamed_answer_lines(state.answer, *content, context.out())) {
                state.printed = true;
            }
            check_stdout(context);
        }
    } else if (*type == "tool_call") {
        if (!context.json() && !state.searching_note_shown &&
            json_member_text(frame, "name") == std::optional<std::string_view>("kdiredava_search")) {
            context.err() << "Searching your kdiredava...\n";
            state.searching_note_shown = true;
        }
    } else if (*type == "error") {
        const auto message = json_member_text(frame, "message");
        state.pending_error = message ? std::optional<std::string>(*message) : std::nullopt;
    } else if (*type == "ask_result") {
        state.result.emplace(std::move(event));
    }
}

// The result without its "type": the last member takes the place "type" held, the others keep theirs.
// Written from the result where it lies.
void write_without_type(JsonWriter& writer, const JsonView& result) {
    std::size_t count = 0;
    std::optional<std::size_t> type_at;
    std::string last_key;
    std::optional<JsonView> last_value;
    for (const JsonMember member : result.members()) {
        if (member.key == "type") {
            type_at = count;
        }
        last_key = member.key;
        last_value = member.value;
        ++count;
    }
    if (!type_at) {
        write_json_view(writer, result);
        return;
    }
    writer.begin_object();
    std::size_t index = 0;
    for (const JsonMember member : result.members()) {
        if (index == *type_at) {
            if (index + 1 != count) {
                writer.key(last_key);
                write_json_view(writer, *last_value);
            }
        } else if (index + 1 != count) {
            writer.key(member.key);
            write_json_view(writer, member.value);
        }
        ++index;
    }
    writer.end();
}

void print_result(const Json& result, AskState& state, Context& context) {
    TextOut& out = context.out();
    if (flush_streamed_answer_tail(state.answer, out)) {
        state.printed = true;
    }
    check_stdout(context);
    const auto answer = json_member_text(result, "answer");
    if (!state.printed && answer) {
        out << *answer;
    }
    if (!answer || answer->empty() || answer->back() != '\n') {
        out << '\n';
    }
    if (ask_answer_status(result) == std::optional<std::string>("incomplete")) {
        context.err() << ask_coverage_warning(result) << '\n';
    }
}

}  // namespace

bool is_record_header_line(std::string_view line) {
    std::string folded;
    const std::string_view trimmed = trim_white_space(line);
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        if (trimmed.substr(i).starts_with(kFullwidthColon)) {
            folded += ':';
            i += kFullwidthColon.size() - 1;
        } else {
            const char c = trimmed[i];
            folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    return folded.starts_with("[type:") || folded.starts_with("[title:") || folded.starts_with("[unit_type:");
}

bool print_streamed_answer_lines(StreamedAnswer& answer, std::string_view text, TextOut& out) {
    using Line = StreamedAnswer::Line;
    bool written = false;
    const auto write = [&](std::string_view piece) {
        out << piece;
        out.flush();
        written = true;
    };
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view piece = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        text.remove_prefix(piece.size());
        if (answer.line != Line::Held) {
            if (answer.line == Line::Shown) {
                write(piece);
            }
        } else {
            answer.held.append(piece);
            if (end == std::string_view::npos && answer.held.size() <= kHeldAnswerLineBytes) {
                break;
            }
            // A whole line, or one too long to hold: whether it is a header shows at its start.
            const bool header = is_record_header_line(answer.held);
            if (!header) {
                write(answer.held);
            }
            answer.line = header ? Line::Dropped : Line::Shown;
            answer.held.clear();
            if (answer.held.capacity() > 2 * kHeldAnswerLineBytes) {
                std::string().swap(answer.held);
            }
        }
        if (end != std::string_view::npos) {
            answer.line = Line::Held;
        }
    }
    return written;
}

bool flush_streamed_answer_tail(StreamedAnswer& answer, TextOut& out) {
    // Past the hold nothing is held: the line's text was written or dropped as it came.
    const bool write = !answer.held.empty() && !is_record_header_line(answer.held);
    if (write) {
        out << answer.held;
        out.flush();
    }
    answer.held.clear();
    answer.line = StreamedAnswer::Line::Held;
    return write;
}

std::optional<std::string> ask_answer_status(const Json& result) {
    const char* key = json_member(result, "answer_status") != nullptr ? "answer_status" : "answerStatus";
    const auto status = json_member_text(result, key);
    return status ? std::optional<std::string>(*status) : std::nullopt;
}

std::string ask_coverage_warning(const Json& result) {
    const Json* coverage = json_member(result, "coverage");
    std::vector<std::string> labels =
        coverage != nullptr && coverage->is_object() ? collect_failed_source_labels(*coverage) : std::vector<std::string>{};
    if (labels.empty()) {
        return "Search incomplete.";
    }
    std::sort(labels.begin(), labels.end());
    std::string warning = "Search incomplete: ";
    for (std::size_t i = 0; i < labels.size(); ++i) {
        warning += (i > 0 ? ", " : "") + labels[i];
    }
    return warning + ".";
}

void ask(const cli::AskArgs& args, Context& context) {
    const std::string question = joined_words(args.question);
    if (question.empty()) {
        throw Error("question must not be empty");
    }
    const ApiClient& client = context.client();
    const std::optional<std::string> space_id = resolve_space(args.space, args.space_id, client);
    AskState state;
    post_json_events(client, "/agent/feed/input/stream", body_for(question, args, space_id), timeouts::kStreamSeconds,
                     "reading AI answer stream", "parsing AI answer stream frame",
                     [&](JsonDocument& frame) { handle_frame(frame, state, context); });
    if (state.pending_error) {
        throw Error(*state.pending_error);
    }
    if (!state.result) {
        throw Error("AI answer stream ended without a result");
    }
    if (context.json()) {
        context.write_json([&](JsonWriter& writer) { write_without_type(writer, state.result->root()); });
        return;
    }
    print_result(state.result->root().picked(kShownResultMembers), state, context);
}

}  // namespace tolv
