// `ask` in process against a streamed reply: the request, the answer shown line by line, the notes on
// stderr, the result with --json, and every way the stream can end badly.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands/ask/ask.h"
#include "core/output/text_out.h"
#include "fake_server/recorded_transport.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

const char* const kStreamPath = "/agent/feed/input/stream";

// One piece per text: each is sent as it stands (frames written by hand).
FakeReply stream_of(std::vector<std::string> pieces) {
    FakeReply reply;
    // The tests that write their frames by hand set the media type themselves, so that the
    // hand-made reply is labelled as an event stream.
    reply.headers.emplace_back("Content-Type", "text/event-stream");
    reply.chunks = std::move(pieces);
    return reply;
}

// Builds one complete event. dump() without an indent writes a line break inside a string as the
// two characters \n, so the JSON stays on one data line, and the empty line after it ends the
// event. FailuresOfTheStream cuts the last character off this text to get an event that never
// ends.
std::string frame(const Json& value) {
    return "data: " + value.dump() + "\n\n";
}

Json text(const std::string& content) {
    return {{"type", "text"}, {"content", content}};
}

// The tool call that brings up the "Searching your kdiredava..." note on stderr. A call with
// another name brings up none.
const Json kSearching = {{"type", "tool_call"}, {"name", "kdiredava_search"}};

// A result whose coverage mixes the three situations of the warning: a failure with a blank
// reason, a failure with a real one, and a part that is ok. "c" stands before "a" on purpose,
// since the warning is expected in sorted order.
const Json kIncompleteResult = Json::parse(R"({"type": "ask_result", "answer": "Hello\nWorld",
  "answer_status": "incomplete",
  "coverage": {"c": {"status": "failed", "reason": " "}, "a": {"status": "failed", "reason": "timeout"},
               "b": {"status": "ok"}}})");

// The text pieces break in the middle of words and lines: "Hel", "lo\n[type: fact]\nWor" and "ld"
// join to three lines, of which the middle one is a record header and is dropped. The comment line
// and the empty data event between them must leave no trace in the answer.
TEST(AskTest, TheAnswerIsShownLineByLineWithItsNotes) {
    FakeServer server;
    server.on("POST", kStreamPath,
              stream_of({frame(kSearching), frame(text("Hel")), frame(text("lo\n[type: fact]\nWor")),
                         ": keep-alive\n\ndata: \n\n", frame(kSearching),
                         frame({{"type", "tool_call"}, {"name", "other"}}), frame(text("ld")),
                         frame(kIncompleteResult)}));
    const auto run = test::run_against(server, {"ask", "what", "is", "x"});
    ASSERT_EQ(run.code, 0) << run.err;
    // The last line gets the line break that the stream did not send. The result repeats the same
    // answer, but it is not printed a second time once streamed text has been shown.
    EXPECT_EQ(run.out, "Hello\nWorld\n");
    // Two search calls give one note. The warning names the failed parts, "a" with its reason and
    // "c" without brackets because its reason is blank; "b" is ok and left out.
    EXPECT_EQ(run.err, "Searching your kdiredava...\nSearch incomplete: a (timeout), c.\n");
    const auto request = server.only_request();
    // The words of the question are joined with single spaces. The body is compared as text, so
    // the order of its members matters too, and an absent space is sent as null.
    EXPECT_EQ(request.body,
              R"({"content":"what is x","source":"cli","intent":"question","persist":true,"space_id":null})");
}

TEST(AskTest, BodyCarriesTheSpaceAndWhetherToPersist) {
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string body;
    };
    // The question is trimmed at both ends, and the space comes from --space-id or, without it,
    // from the environment. The blank inside "S 2" has to survive.
    const Case cases[] = {
        {{"ask", "  why ", "--ephemeral", "--space-id", "S1"},
         {},
         R"({"content":"why","source":"cli","intent":"question","persist":false,"space_id":"S1"})"},
        {{"ask", "why"},
         {{"TOLV_SPACE_ID", "S 2"}},
         R"({"content":"why","source":"cli","intent":"question","persist":true,"space_id":"S 2"})"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        // No text frame comes before the result, so the answer is taken from the result. It ends
        // its own line already, and no second line break may follow it.
        server.on("POST", kStreamPath, FakeReply::events({{{"type", "ask_result"}, {"answer", "ok\n"}}}));
        const auto run = test::run_against(server, c.args, {.env = c.env});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, "ok\n");
        EXPECT_EQ(server.only_request().body, c.body);
    }
}

// Removing "type" moves the last member into its place: {answer, type, x, y} becomes {answer, y,
// x}, and with "type" in front of answer and coverage, coverage comes first. With "type" at the
// end nothing else moves.
TEST(AskTest, JsonPrintsOnlyTheResultWithoutItsType) {
    const std::pair<Json, std::string> cases[] = {
        {Json::parse(R"({"type": "ask_result", "answer": "a", "coverage": {}})"), R"({"coverage":{},"answer":"a"})"},
        {Json::parse(R"({"answer": "a", "type": "ask_result", "x": 1, "y": [2]})"), R"({"answer":"a","y":[2],"x":1})"},
        {Json::parse(R"({"answer": "a", "type": "ask_result"})"), R"({"answer":"a"})"},
    };
    for (const auto& [result, expected] : cases) {
        FakeServer server;
        // With --json neither the tool call nor the streamed text may show up, on stdout or on
        // stderr.
        server.on("POST", kStreamPath, FakeReply::events({kSearching, text("line\n"), result}));
        const auto run = test::run_against(server, {"--json", "ask", "q"});
        ASSERT_EQ(run.code, 0) << run.err;
        // Parsing and dumping again takes the layout out of the comparison but keeps the order of
        // the members, which is what the cases differ in.
        EXPECT_EQ(Json::parse(run.out).dump(), expected);
        EXPECT_EQ(run.err, "");
    }
}

TEST(AskTest, RecordHeaderLinesAreDropped) {
    struct Case {
        std::vector<Json> frames;
        std::string out;
    };
    // A header is recognised at the start of a line, after optional blanks, in any case, and with
    // the fullwidth colon U+FF1A as well as the plain one. "[type: b]" after a word stays, and so
    // does "[type]", which has no colon. An answer taken from the result keeps its header line,
    // and one that is empty or not a string prints as an empty line.
    const Case cases[] = {
        // Every streamed line a header: nothing came from the stream, so the answer is written whole.
        {{text("  [Type\uFF1AFact] more\n[unit_type: x]\n[TITLE: t]"),
          {{"type", "ask_result"}, {"answer", "[title: t]\nbody"}}},
         "[title: t]\nbody\n"},
        {{text("[type: a]\nkept [type: b]\n"), {{"type", "ask_result"}, {"answer", "x\n"}}}, "kept [type: b]\n"},
        {{text("tail without break"), {{"type", "ask_result"}}}, "tail without break\n"},
        {{{{"type", "ask_result"}, {"answer", 5}}}, "\n"},
        {{{{"type", "ask_result"}, {"answer", ""}}}, "\n"},
        {{text("[type] is fine\n"), {{"type", "ask_result"}, {"answer", "done\n"}}}, "[type] is fine\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("POST", kStreamPath, FakeReply::events(c.frames));
        const auto run = test::run_against(server, {"ask", "q"});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }
}

// A line longer than the hold is written (or dropped, a header) piece by piece as it arrives: an
// answer that never ends its line keeps memory flat, and its bytes on stdout are those of the whole
// line written at once.
TEST(AskTest, ALineLongerThanTheHoldIsWrittenAsItArrives) {
    const std::string piece(1000, 'a');
    // Whole pieces adding up to about three times the hold, so the line outgrows it well before
    // the loop ends.
    const std::size_t pieces = 3 * kHeldAnswerLineBytes / piece.size();
    struct Case {
        std::string start;  // the long line's first piece
        std::string shown;  // what of the long line reaches stdout
    };
    // The three ways a long line can start: plain text, a header, whose whole line must vanish
    // however long it gets, and blanks alone. The blanks are one byte more than the hold, so they
    // have to be written out before it is known what follows them.
    const Case cases[] = {
        {piece, std::string(piece.size() * (pieces + 1), 'a')},
        {"[Type\uFF1A fact] " + piece, ""},
        {std::string(kHeldAnswerLineBytes + 1, ' '), std::string(kHeldAnswerLineBytes + 1, ' ') +
                                                      std::string(piece.size() * pieces, 'a')},
    };
    for (const Case& c : cases) {
        std::ostringstream stream;
        TextOut out(stream, false, 0);
        StreamedAnswer answer;
        print_streamed_answer_lines(answer, "first\n" + c.start, out);
        // The peak is taken after each call, so it covers what is kept between calls, not what a
        // call needs while it runs.
        std::size_t most_held = answer.held.size();
        for (std::size_t i = 0; i < pieces; ++i) {
            print_streamed_answer_lines(answer, piece, out);
            most_held = std::max(most_held, answer.held.size());
        }
        // The bound is the hold plus one piece, since a piece is taken in whole before the length
        // of the line is known.
        EXPECT_LE(most_held, kHeldAnswerLineBytes + piece.size());
        // Written before its line ends.
        EXPECT_EQ(stream.str(), "first\n" + c.shown);
        // One piece that ends the long line, brings a complete header line to be dropped, and
        // starts a line that stays held because its end has not come.
        print_streamed_answer_lines(answer, "\n[title: x]\nlast", out);
        EXPECT_EQ(answer.held, "last");
        flush_streamed_answer_tail(answer, out);
        // A dropped header takes its line break with it, so the break is expected only where the
        // long line was shown. The flush writes the held tail without adding a line break; in the
        // run of the command below, "bye" does get one.
        EXPECT_EQ(stream.str(), "first\n" + c.shown + (c.shown.empty() ? "" : "\n") + "last");
    }

    // Through the command: the same bytes as an answer whose line is held whole.
    std::vector<Json> frames{text("Hello\n")};
    for (std::size_t i = 0; i < pieces; ++i) {
        frames.push_back(text(piece));
    }
    frames.push_back(text("\nbye"));
    // This answer differs from the streamed text, so a stray "x" in the output would show that it
    // had been printed as well.
    frames.push_back({{"type", "ask_result"}, {"answer", "x"}});
    FakeServer server;
    server.on("POST", kStreamPath, FakeReply::events(frames));
    const auto run = test::run_against(server, {"ask", "q"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Hello\n" + std::string(piece.size() * pieces, 'a') + "\nbye\n");
}

TEST(AskTest, TheCoverageWarningOnlyForAnIncompleteSearch) {
    // "answer_status" wins over "answerStatus" when it is present, even as null, and the word must
    // match in case. When the coverage is no object or holds no failed part, the warning names
    // nothing.
    const std::pair<Json, std::string> cases[] = {
        {Json::parse(R"({"answer_status": null, "answerStatus": "incomplete"})"), ""},
        {Json::parse(R"({"answer_status": "Incomplete"})"), ""},
        {Json::parse(R"({"answerStatus": "incomplete", "coverage": []})"), "Search incomplete.\n"},
        {Json::parse(R"({"answer_status": "incomplete", "coverage": {"b": {"status": "ok"}}})"),
         "Search incomplete.\n"},
    };
    // The pair is copied here, not bound by reference, because the next line adds the type to the
    // result while the cases are const.
    for (auto [result, err] : cases) {
        result["type"] = "ask_result";
        FakeServer server;
        server.on("POST", kStreamPath, FakeReply::events({result}));
        const auto run = test::run_against(server, {"ask", "q"});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.err, err) << result.dump();
    }
}

TEST(AskTest, FailuresOfTheStream) {
    const Json result = {{"type", "ask_result"}, {"answer", "a"}};
    struct Case {
        std::string what;
        FakeReply reply;
        std::string out;
        std::string err;
    };
    // The connection breaks after an unfinished line: "partial" was complete and is shown, the
    // held "x" is not.
    FakeReply cut = FakeReply::events({text("partial\n"), text("x")});
    cut.cut_off = true;
    // Lines completed before the failure stay on stdout, but a held tail is lost: "one\ntw" and
    // "o" leave just "one". A result that follows an error frame does not turn the run into a
    // success, and a result counts only once the empty line after it has arrived.
    const Case cases[] = {
        {"error frame", FakeReply::events({text("one\n"), {{"type", "error"}, {"message", "model down"}}, result}),
         "one\n", "error: model down\n"},
        {"text frames only", FakeReply::events({text("one\ntw"), text("o")}), "one\n",
         "error: AI answer stream ended without a result\n"},
        {"a plain JSON body", FakeReply::json(200, result), "", "error: AI answer stream ended without a result\n"},
        {"a result without its empty line", stream_of({frame(result).substr(0, frame(result).size() - 1)}), "",
         "error: AI answer stream ended without a result\n"},
        {"data that is not JSON", stream_of({frame(text("a\n")), "data: {nope\n\n", frame(result)}), "a\n",
         "error: parsing AI answer stream frame: "},
        {"a stream broken off", cut, "partial\n",
         "error: reading AI answer stream: transfer closed with outstanding read data remaining\n"},
        {"a refused request", FakeReply::json(503, {{"detail", "busy"}}), "", "error: "},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("POST", kStreamPath, c.reply);
        const auto run = test::run_against(server, {"ask", "q"});
        EXPECT_EQ(run.code, 1) << c.what;
        EXPECT_EQ(run.out, c.out) << c.what;
        // rfind from position 0 tests for a prefix. Expected texts without a line break at their
        // end are mere beginnings, because the rest is the wording of the JSON parser or of the
        // refused request.
        EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << c.what << ": " << run.err;
        if (c.err.back() == '\n') {
            EXPECT_EQ(run.err, c.err) << c.what;
        }
    }
}

// The second error carries a number as its message, which is no usable text, and it wipes out the
// "x" of the first. The result can then succeed. The frames after it, one that is no object and
// one whose type is no string, are passed over.
TEST(AskTest, ALaterErrorFrameWithoutMessageClearsTheEarlierOne) {
    FakeServer server;
    server.on("POST", kStreamPath,
              FakeReply::events({{{"type", "error"}, {"message", "x"}}, {{"type", "error"}, {"message", 1}},
                                 {{"type", "ask_result"}, {"answer", "fine"}}, "not an object", {{"type", 3}}}));
    const auto run = test::run_against(server, {"ask", "q"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "fine\n");
}

// Two blank words are not an empty argument list, so the grammar accepts them. The command refuses
// them after joining and trimming, before it sends a request.
TEST(AskTest, ABlankQuestionSendsNothing) {
    FakeServer server;
    const auto run = test::run_against(server, {"ask", " ", "\t"});
    EXPECT_EQ(run.err, "error: question must not be empty\n");
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(server.requests().empty());
}

TEST(AskTest, TheStreamGetsFifteenMinutesAndTheJsonContentType) {
    // The recorded transport stands in for the server, as it keeps the timeout and the headers
    // that the test looks at. In its reply the first event ends with CRLF pairs and the second
    // with bare line feeds, and both must count as an end.
    auto transport = std::make_shared<test::RecordedTransport>();
    // Pieces of 4 bytes: frames and lines split anywhere.
    transport->reply(200, "data: {\"type\":\"text\",\"content\":\"ab\\ncd\"}\r\n\r\ndata: {\"type\":\"ask_result\"}\n\n");
    const auto run =
        test::run_line({"ask", "q"}, {.env = {{"TOLV_API_URL", "http://127.0.0.1:14242"}}, .transport = transport});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "ab\ncd\n");
    // An assertion that stops the test, because the next line takes the first request without a
    // check.
    ASSERT_EQ(transport->requests().size(), 1u);
    const auto& request = transport->requests()[0];
    EXPECT_EQ(request.timeout_seconds, 900u);
    EXPECT_NE(std::find(request.headers.begin(), request.headers.end(),
                        std::pair<std::string, std::string>("Content-Type", "application/json")),
              request.headers.end());
}

}  // namespace
}  // namespace tolv
