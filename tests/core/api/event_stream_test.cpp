// The event-stream reader fed piece by piece: line ends, data fields, comments, the end of an event
// and what the end of the stream drops.
#include "core/api/event_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"

namespace tolv::http {
namespace {

using Events = std::vector<std::string>;

// The events of `pieces` fed in order, then the end of the stream.
Events read_all(const std::vector<std::string>& pieces) {
    SseReader reader;
    Events events;
    for (const auto& piece : pieces) {
        for (auto& event : reader.feed(piece)) {
            events.push_back(std::move(event));
        }
    }
    reader.finish();
    return events;
}

// The same text fed whole and one byte at a time.
void expect_events(const std::string& stream, const Events& expected) {
    EXPECT_EQ(read_all({stream}), expected) << stream;
    std::vector<std::string> bytes;
    for (char c : stream) {
        bytes.emplace_back(1, c);
    }
    EXPECT_EQ(read_all(bytes), expected) << "byte by byte: " << stream;
}

TEST(SseReaderTest, EventsOfAStream) {
    const std::pair<std::string, Events> cases[] = {
        {"data: a\n\ndata: b\n\n", {"a", "b"}},
        // LF, CR and CRLF end lines alike.
        {"data: a\r\n\r\ndata: b\r\rdata: c\n\r\n", {"a", "b", "c"}},
        // Data lines joined with "\n"; one blank after the colon is dropped, no more.
        {"data: one\ndata:two\ndata:  three\n\n", {"one\ntwo\n three"}},
        // A field without a colon has an empty value; an empty data field still makes an event.
        {"data\n\ndata:\ndata\n\n", {"", "\n"}},
        // Comments, other fields and names in another letter case are ignored.
        {": keep-alive\nevent: x\nid: 7\nretry: 10\nDATA: no\ndata: yes\n\n", {"yes"}},
        // Empty lines with no data before them make no event.
        {"\n\n: ping\n\nevent: x\n\n", {}},
        // The last event without its empty line is dropped.
        {"data: a\n\ndata: b\n", {"a"}},
        {"data: a\n\ndata: b", {"a"}},
        // A byte order mark is skipped at the start only.
        {"\xEF\xBB\xBF" "data: a\n\n\xEF\xBB\xBF" "data: b\n\n", {"a"}},
        {"\xEF\xBB" "data: a\n\n", {}},
        {"\xEF" "x\n\ndata: \xEF\xBB\xBF\n\n", {"\xEF\xBB\xBF"}},
    };
    for (const auto& [stream, expected] : cases) {
        expect_events(stream, expected);
    }
}

TEST(SseReaderTest, ACarriageReturnAtTheEndOfAPieceAndALineFeedAtTheStartOfTheNextEndOneLine) {
    EXPECT_EQ(read_all({"data: a\r", "\ndata: b\r", "\n\r", "\n"}), (Events{"a\nb"}));
    EXPECT_EQ(read_all({"data: a\r", "\r"}), (Events{"a"}));
}

TEST(SseReaderTest, EventsComeAsSoonAsTheirEmptyLineArrives) {
    SseReader reader;
    EXPECT_EQ(reader.feed("data: a\n"), Events{});
    EXPECT_EQ(reader.feed("\ndata: b"), (Events{"a"}));
    EXPECT_EQ(reader.feed("c\n\n"), (Events{"bc"}));
    reader.finish();
}

TEST(SseReaderTest, ALineLargerThanTheBoundIsRefused) {
    SseReader reader;
    const std::string piece(1 << 20, 'x');
    reader.feed("data: ");
    try {
        for (std::size_t fed = 0; fed <= kMaxEventBytes; fed += piece.size()) {
            reader.feed(piece);
        }
        FAIL() << "no refusal";
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "a server-sent event is larger than 64 MiB");
    }
}

}  // namespace
}  // namespace tolv::http
