/*
 * Feeds hand-made bytes to the line and JSONL readers and checks which lines, records and failures
 * come out. TrickleStream cuts a text into pieces of at most three bytes, and read_all drives a
 * LineReader over it up to the closing End or Error, so a case can compare the whole sequence of
 * results at once. Most record tests put files into a MemoryFileSystem and read them back by path;
 * two use the disk, one of them to watch a stream while its file grows. A cut last line, a bad
 * byte and a failing stream recur because they need different outcomes.
 */
#include "sessions/common/line_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>

#include "core/file_system.h"
#include "core/json/shaped_json.h"
#include "sessions/common/jsonl_lines.h"
#include "sessions/session_test_support.h"
#include "support/memory_file_system.h"
#include "support/run_tolv.h"

namespace tolv::sessions {
namespace {

// A stream handing out its text a few bytes at a time, so lines cross buffer refills; it can fail
// after a given number of bytes.
class TrickleStream final : public ReadStream {
public:
    explicit TrickleStream(std::string text, std::size_t fail_after = SIZE_MAX)
        : m_text(std::move(text)), m_fail_after(fail_after) {}
    // Returns 0 once the text is used up, which is the end of the stream. The failure check looks
    // at the position a read starts from, not where it would stop, so a stream told to fail after
    // 4 bytes hands out 6 in two full reads and throws on the third.
    std::size_t read(char* buffer, std::size_t size) override {
        if (m_pos >= m_fail_after) {
            throw FileError("Input/output error", 5);
        }
        const std::size_t n = std::min({size, std::size_t{3}, m_text.size() - m_pos});
        std::memcpy(buffer, m_text.data() + m_pos, n);
        m_pos += n;
        return n;
    }

private:
    std::string m_text;
    std::size_t m_fail_after;
    std::size_t m_pos = 0;
};

// Holds its text as a string of its own, so a list of results outlives the reader and the stream
// they came from.
struct Read {
    LineKind kind;
    std::string text;
    bool terminated;
};

// The End or Error that stops the loop is kept as the last entry, so an expected list has to
// finish with one of them.
std::vector<Read> read_all(const std::string& text, std::size_t cap = kMaxSessionLineBytes,
                           std::size_t fail_after = SIZE_MAX) {
    TrickleStream stream(text, fail_after);
    LineReader reader(stream, cap);
    std::vector<Read> reads;
    // The bound turns a reader that keeps yielding lines into a failed comparison instead of a
    // hang. It also limits a case to 99 lines before its End.
    for (int guard = 0; guard < 100; ++guard) {
        LineRead line = read_next_line(reader);
        reads.push_back(Read{line.kind, line.text, line.terminated});
        if (line.kind == LineKind::End || line.kind == LineKind::Error) {
            break;
        }
    }
    return reads;
}

// Comparing two vectors of Read looks this operator up through the namespace of Read, so it has to
// stay beside the struct.
bool operator==(const Read& a, const Read& b) {
    return a.kind == b.kind && a.text == b.text && a.terminated == b.terminated;
}

// A "\r" is dropped only together with the "\n" behind it, and just one: "x\r\r\n" gives "x\r",
// and "x\r" at the end of the text stays as it is. An empty line is a Line with empty text, so the
// kind, not the text, tells it from End. A closing "\n" does not open another empty line.
TEST(ReadNextLine, LineEndsAndTheLastLine) {
    using K = LineKind;
    struct Case {
        std::string text;
        std::vector<Read> reads;
    };
    // For a last line without "\n", the bytes decide between End and Error. "\xe2\x82" is two
    // bytes of a three-byte character and could still be completed. "\xe0\x80" could not, because
    // UTF-8 allows only "\xa0" to "\xbf" after "\xe0". A stray "\xff" makes the line an Error even
    // when a cut character follows it.
    const Case cases[] = {
        {"a\r\nb", {{K::Line, "a", true}, {K::Line, "b", false}, {K::End, "", false}}},
        {"a\n\nb\n", {{K::Line, "a", true}, {K::Line, "", true}, {K::Line, "b", true}, {K::End, "", false}}},
        {"x\r", {{K::Line, "x\r", false}, {K::End, "", false}}},
        {"x\r\r\n", {{K::Line, "x\r", true}, {K::End, "", false}}},
        {"", {{K::End, "", false}}},
        {"ok\n\xff\xfe\nafter\n", {{K::Line, "ok", true}, {K::Error, "\xff\xfe", true}}},
        // A last line cut inside a character is still being written: left unread, not an error.
        {"ok\n{\"t\":\"\xe2\x82", {{K::Line, "ok", true}, {K::End, "", false}}},
        {"ok\n\xf0\x9f\x98", {{K::Line, "ok", true}, {K::End, "", false}}},
        // Bytes that no writer could finish are no line still being written.
        {"ok\n\xff", {{K::Line, "ok", true}, {K::Error, "\xff", false}}},
        {"ok\n\xff\xe2\x82", {{K::Line, "ok", true}, {K::Error, "\xff\xe2\x82", false}}},
        {"ok\n\xe0\x80", {{K::Line, "ok", true}, {K::Error, "\xe0\x80", false}}},
        {"ok\n\xe2\x82\xac\n", {{K::Line, "ok", true}, {K::Line, "\xe2\x82\xac", true}, {K::End, "", false}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_all(c.text), c.reads) << c.text;
    }
}

// A line over the cap still yields one result, without its text, and reading goes on behind it.
// The "\n" does not count towards the cap: 40 bytes and a "\n" pass with a cap of 40, while 41
// bytes do not.
TEST(ReadNextLine, LongLinesArePassedOverAndCounted) {
    const std::string text = "short\n" + std::string(40, 'x') + "\nnext\n" + std::string(41, 'y');
    const auto reads = read_all(text, 40);
    ASSERT_EQ(reads.size(), 5u);
    EXPECT_EQ(reads[0].text, "short");
    EXPECT_EQ(reads[1].kind, LineKind::Line);  // exactly the cap is kept
    EXPECT_EQ(reads[2].text, "next");
    EXPECT_EQ(reads[3].kind, LineKind::TooLong);
    EXPECT_EQ(reads[3].text, "");
    EXPECT_EQ(reads[4].kind, LineKind::End);
}

// The stream hands out "one" and "\ntw", then stands at byte 6 and throws. The finished line "one"
// is still delivered, but the "tw" gathered so far is not passed off as a last line.
TEST(ReadNextLine, AFailingStreamEndsWithAnError) {
    const auto reads = read_all("one\ntwo\nthree\n", kMaxSessionLineBytes, 6);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].text, "one");
    EXPECT_EQ(reads[1].kind, LineKind::Error);
}

// The count covers the lines returned, with their line ends, and not what was fetched from the
// stream. Finding the first "\n" takes two reads, 6 bytes, yet "ab\r\n" counts 4. Then "cd\n"
// makes 7, and the unfinished "partial" makes 14.
TEST(ReadNextLine, CountsConsumedBytes) {
    TrickleStream stream("ab\r\ncd\npartial");
    LineReader reader(stream);
    reader.next();
    EXPECT_EQ(reader.consumed(), 4u);
    reader.next();
    EXPECT_EQ(reader.consumed(), 7u);
    reader.next();
    EXPECT_EQ(reader.consumed(), 14u);
}

TEST(ReadJsonlHeaderAndRecords, HeaderOnlyFromTheFirstLine) {
    test::MemoryFileSystem fs;
    // After the header, only lines holding one object become records. The blank line, the array,
    // the line with two objects and the one that is not JSON are passed over without failing the
    // file, which leaves 1, 4 and 5. Spaces around an object do no harm.
    fs.add_file("/s/normal.jsonl", "{\"type\": \"header\", \"id\": \"s1\"}\r\n{\"n\": 1}\n\n[1]\n{\"n\": 2} {\"n\": 3}\nnot json\n"
                                   "  {\"n\": 4}  \n{\"n\": 5}");
    fs.add_file("/s/blank-first.jsonl", "\n{\"n\": 1}\n");
    fs.add_file("/s/array-first.jsonl", "[]\n{\"n\": 1}\n");
    fs.add_file("/s/partial-last.jsonl", "{\"h\": 0}\n{\"n\": 1}\n{\"n\": 2, \"te");
    fs.add_file("/s/bad-utf8.jsonl", "{\"h\": 0}\n{\"n\": \"\xff\"}\n");
    fs.add_file("/s/cut-char-last.jsonl", "{\"h\": 0}\n{\"n\": 1}\n{\"n\": \"\xe2\x82");
    fs.add_dir("/s/folder.jsonl");

    const auto normal = read_jsonl_header_and_records(file_io(fs), "/s/normal.jsonl");
    EXPECT_EQ(normal.header().dump(), R"({"type":"header","id":"s1"})");
    ASSERT_EQ(normal.records.size(), 3u);
    EXPECT_EQ(normal.records[0]["n"], 1);
    EXPECT_EQ(normal.records[1]["n"], 4);
    EXPECT_EQ(normal.records[2]["n"], 5);  // a last line without "\n" that parses is used

    // The blank line uses up the header's place: the object on the second line stays a record and
    // is not promoted to header.
    const auto blank_first = read_jsonl_header_and_records(file_io(fs), "/s/blank-first.jsonl");
    EXPECT_EQ(blank_first.header(), Json::object());
    ASSERT_EQ(blank_first.records.size(), 1u);

    EXPECT_EQ(read_jsonl_header_and_records(file_io(fs), "/s/array-first.jsonl").header(), Json::object());
    EXPECT_EQ(read_jsonl_header_and_records(file_io(fs), "/s/partial-last.jsonl").records.size(), 1u);
    const auto cut_char = read_jsonl_header_and_records(file_io(fs), "/s/cut-char-last.jsonl");
    EXPECT_EQ(cut_char.header().dump(), R"({"h":0})");
    ASSERT_EQ(cut_char.records.size(), 1u);
    EXPECT_EQ(cut_char.records[0]["n"], 1);

    // A file that cannot be read as a whole gives nothing at all. In bad-utf8.jsonl the first line
    // is a good header, yet it is dropped too, unlike in the file whose last line is merely cut.
    for (const char* path : {"/s/bad-utf8.jsonl", "/s/folder.jsonl", "/s/missing.jsonl"}) {
        const auto empty = read_jsonl_header_and_records(file_io(fs), path);
        EXPECT_EQ(empty.header(), Json::object()) << path;
        EXPECT_TRUE(empty.records.empty()) << path;
    }
}

// One record at a time, in file order; a file that turns out not to be UTF-8 is flagged so that the
// records already handed out are dropped.
TEST(JsonlRecordReader, HandsOutOneRecordAtATime) {
    test::MemoryFileSystem fs;
    fs.add_file("/s/a.jsonl", "{\"h\": 0}\n{\"n\": 1}\nnot json\n{\"n\": 2}\n");
    fs.add_file("/s/late-bad.jsonl", "{\"h\": 0}\n{\"n\": 1}\n{\"n\": \"\xff\"}\n{\"n\": 3}\n");
    JsonlRecordReader reader(file_io(fs), "/s/a.jsonl");
    EXPECT_EQ(reader.header().dump(), R"({"h":0})");
    auto first = reader.next();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ((*first)["n"], 1);
    auto second = reader.next();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ((*second)["n"], 2);
    // Reaching the end leaves failed() false, and asking again just repeats the empty answer. An
    // empty result alone therefore does not tell the end from a failure.
    EXPECT_FALSE(reader.next().has_value());
    EXPECT_FALSE(reader.next().has_value());
    EXPECT_FALSE(reader.failed());

    JsonlRecordReader late(file_io(fs), "/s/late-bad.jsonl");
    ASSERT_TRUE(late.next().has_value());
    // The bad line stops the reader for good: the record behind it is not reached. A caller must
    // check failed() after the last record, since the first one came out before the bad byte was
    // met.
    EXPECT_FALSE(late.next().has_value());
    EXPECT_TRUE(late.failed());

    // Opening a missing file does not throw here; it shows as an empty header, no records and
    // failed().
    JsonlRecordReader missing(file_io(fs), "/s/none.jsonl");
    EXPECT_EQ(missing.header(), Json::object());
    EXPECT_FALSE(missing.next().has_value());
    EXPECT_TRUE(missing.failed());
}

TEST(ReadJsonlHeaderAndRecords, RealTranscriptFromDisk) {
    DiskFileSystem fs;
    const auto read = read_jsonl_header_and_records(file_io(fs), std::string(TOLV_FIXTURES) + "/sessions/claude-code/as-schema-drift.jsonl");
    EXPECT_EQ(read.header()["uuid"], "u1");
    EXPECT_EQ(read.header()["sessionId"], "ses_stage0_drift");
    EXPECT_EQ(read.records.size(), 9u);
    EXPECT_EQ(read.oversized_lines, 0u);
}

// A disk file read short where it ended when opened is at its end without asking again, once: a
// reader that waits for the file to grow asks again and gets what was appended.
TEST(ReadJsonlHeaderAndRecords, ADiskFileReadToItsEndThenGrown) {
    DiskFileSystem fs;
    const std::string path = test::make_temp_dir() + "/t.jsonl";
    test::write_file(path, "{\"a\":1}\n");
    const auto stream = fs.open(path);
    char buffer[64];
    // Asking for 64 bytes and getting 8 is the short read that marks the end, which is why the
    // next read gives 0 although 8 more bytes are in the file by then.
    EXPECT_EQ(stream->read(buffer, sizeof buffer), 8u);
    {
        std::ofstream out(path, std::ios::app);
        out << "{\"b\":2}\n";
    }
    EXPECT_EQ(stream->read(buffer, sizeof buffer), 0u);
    ASSERT_EQ(stream->read(buffer, sizeof buffer), 8u);
    EXPECT_EQ(std::string(buffer, 8), "{\"b\":2}\n");
    EXPECT_EQ(stream->read(buffer, sizeof buffer), 0u);
    // Grown after the open and before the first read: read whole.
    EXPECT_EQ(read_jsonl_header_and_records(file_io(fs), path).records.size(), 1u);
}

// The streamed readers of JSONL lines and objects: a line ended by "\n" that is not UTF-8 fails the
// file; a last line without one that stops inside a character is still being written and is passed
// over.
TEST(ForEachJsonl, ALastLineCutInsideACharacterIsStillBeingWritten) {
    static constexpr JsonShape::Member kMembers[] = {{"n"}};
    static constexpr JsonShape kShape{kMembers};
    test::MemoryFileSystem fs;
    fs.add_file("/s/cut.jsonl", "{\"n\": 1}\n{\"n\": 2}\n{\"n\": \"\xe2\x82");
    // The same two bytes "\xe2\x82" as in cut.jsonl, but with a quote behind them and a "\n" at
    // the end of the line, so the character can no longer be completed.
    fs.add_file("/s/bad.jsonl", "{\"n\": 1}\n{\"n\": \"\xe2\x82\"}\n{\"n\": 3}");
    fs.add_file("/s/bad-last.jsonl", "{\"n\": 1}\n{\"n\": \"\xff\xe2\x82");
    for (const char* path : {"/s/cut.jsonl", "/s/bad.jsonl", "/s/bad-last.jsonl"}) {
        const bool cut = std::string(path) == "/s/cut.jsonl";
        std::vector<std::string> lines;
        const auto line_failure =
            for_each_jsonl_line(file_io(fs), path, [&](std::uint64_t, std::string_view text) { lines.emplace_back(text); });
        std::vector<Json> records;
        const auto object_failure =
            for_each_jsonl_object(file_io(fs), path, kShape, [&](std::uint64_t, Json& record) { records.push_back(record); });
        if (cut) {
            // The message behind << is evaluated only when the check fails, that is when there is
            // a failure to read it from, so the empty optional is not dereferenced.
            EXPECT_FALSE(line_failure.has_value()) << line_failure->message;
            EXPECT_FALSE(object_failure.has_value()) << object_failure->message;
            EXPECT_EQ(lines, (std::vector<std::string>{"{\"n\": 1}", "{\"n\": 2}"}));
            ASSERT_EQ(records.size(), 2u);
            EXPECT_EQ(records[1]["n"], 2);
        } else {
            // Stands in when no failure came back, so the comparison reports a wrong message
            // instead of reading an empty optional. Lines are counted from 1 in the message.
            const SessionError none("(no error)");
            EXPECT_EQ(line_failure.value_or(none).message, "stream did not contain valid UTF-8 (line 2)") << path;
            EXPECT_EQ(object_failure.value_or(none).message, "stream did not contain valid UTF-8 (line 2)") << path;
        }
    }
}

// Lines read in place where they lie in the buffer whole, and gathered where they cross a refill:
// each comes out whole, whatever its length around the buffer's size.
TEST(LineReader, ViewsLinesAcrossRefills) {
    // Fills as much of the buffer as it can, unlike TrickleStream, so that many short lines could
    // lie whole in one refill and long ones span several.
    struct WholeStream final : ReadStream {
        std::string text;
        std::size_t pos = 0;
        std::size_t read(char* buffer, std::size_t size) override {
            const std::size_t n = std::min(size, text.size() - pos);
            std::memcpy(buffer, text.data() + pos, n);
            pos += n;
            return n;
        }
    };
    std::vector<std::string> lines;
    // Lengths just below, at and far above 65536, with short and empty lines between them to shift
    // where the next long line starts. Every line has its own letter, so bytes left over from a
    // neighbour show up in the comparison.
    for (const std::size_t length : {std::size_t{1}, std::size_t{65535}, std::size_t{7}, std::size_t{65536},
                                     std::size_t{0}, std::size_t{200000}, std::size_t{65534}, std::size_t{3}}) {
        lines.push_back(std::string(length, static_cast<char>('a' + lines.size())));
    }
    WholeStream stream;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        stream.text += lines[i] + (i % 2 == 0 ? "\r\n" : "\n");
    }
    stream.text += "tail";
    LineReader reader(stream);
    std::string_view text;
    bool terminated = false;
    for (const std::string& line : lines) {
        // Each view is compared before the next call, because it may point into the buffer that
        // the call refills.
        ASSERT_EQ(reader.next_view(text, terminated), LineKind::Line);
        EXPECT_EQ(text.size(), line.size());
        EXPECT_EQ(text, line);
        EXPECT_TRUE(terminated);
    }
    ASSERT_EQ(reader.next_view(text, terminated), LineKind::Line);
    EXPECT_EQ(text, "tail");
    EXPECT_FALSE(terminated);
    EXPECT_EQ(reader.next_view(text, terminated), LineKind::End);
    // With both kinds of line end and the unfinished tail counted, nothing may be missing from the
    // total.
    EXPECT_EQ(reader.consumed(), stream.text.size());
}

}  // namespace
}  // namespace tolv::sessions
