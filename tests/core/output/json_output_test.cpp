// The JSON printer: the library's layout, escapes that leave a terminal alone, and any depth.
#include "core/output/json_output.h"
#include "core/output/json_writer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <streambuf>
#include <vector>

#include "core/json/json_document.h"
#include "core/streams.h"

namespace tolv {
namespace {

// Prints into memory and returns only what reached the output stream, including the line feed that
// print_json adds at the end.
std::string printed(const Json& value) {
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in;
    Streams io{out, err, in};
    print_json(io, value);
    return out.str();
}

TEST(JsonOutputTest, LayoutIsTheLibrarysTwoSpaceIndent) {
    // The library's own dump is the reference, so these inputs hold no DEL or C1 characters, which
    // this printer escapes and dump does not.
    const std::vector<std::string> documents = {
        "null",
        "[]",
        "{}",
        R"({"a":[],"b":{},"c":[1,[2,[]],{"d":null}],"e":true,"f":false})",
        R"([0,-7,18446744073709551615,1.0,0.1,1e100,-2.5e-8,"\u00e9 \ud83d\ude00 tab\t"])",
        R"({"nested":{"deeper":{"deepest":["x",{"y":"z"}]}},"last":"\\ \""})",
    };
    for (const auto& text : documents) {
        const Json value = Json::parse(text);
        EXPECT_EQ(printed(value), value.dump(2) + "\n") << text;
    }
}

TEST(JsonOutputTest, ControlCharactersAreEscapedAndBrokenTextReplaced) {
    struct Case {
        const char* what;
        std::string text;
        std::string expected;  // the printed string, quotes included
    };
    // The length 7 keeps the leading NUL from ending the C0 text. Some literals are split because
    // a hex escape takes in every hex digit after it, such as the "b" after \x7f. For broken
    // UTF-8, the start of a sequence that could have been valid gives one replacement (E2 82),
    // while bytes that can't form one are replaced singly: C0 AF gives two, ED A0 80 three.
    const std::vector<Case> cases = {
        {"short escapes", "\"\\\b\f\n\r\t", R"("\"\\\b\f\n\r\t")"},
        {"C0", std::string("\x00\x01\x1b[2J\x1f", 7), R"("\u0000\u0001\u001b[2J\u001f")"},
        {"DEL",
         "a\x7f"
         "b",
         R"("a\u007fb")"},
        {"C1, CSI among them",
         "\xc2\x80\xc2\x9b"
         "31m\xc2\x9f",
         R"("\u0080\u009b31m\u009f")"},
        {"first characters past C1 stay", "\xc2\xa0\xc3\xa9\xe2\x80\xa8", "\"\xc2\xa0\xc3\xa9\xe2\x80\xa8\""},
        {"a lone continuation byte",
         "a\x80"
         "b",
         "\"a\xef\xbf\xbd"
         "b\""},
        {"a cut sequence is one replacement",
         "a\xe2\x82"
         "b",
         "\"a\xef\xbf\xbd"
         "b\""},
        {"a cut sequence at the end", "a\xf0\x9f\x98", "\"a\xef\xbf\xbd\""},
        {"an overlong form", "\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
        {"a surrogate", "\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
    };
    for (const auto& c : cases) {
        // The expected text is written out because the library's dump, by default, throws on
        // invalid UTF-8.
        EXPECT_EQ(printed(Json(c.text)), c.expected + "\n") << c.what;
        // Keys take the same escapes.
        Json object = Json::object();
        object[c.text] = 1;
        EXPECT_EQ(printed(object), "{\n  " + c.expected + ": 1\n}\n") << c.what;
    }
}

// Values the program builds around a member taken from a reply may nest past the reader's bound; the
// printer walks them with a stack of its own, and indents no level deeper than the 30th.
TEST(JsonOutputTest, DeepValuesPrintWithoutRecursion) {
    constexpr int kDepth = 3000;
    Json value = Json::array();
    // Starts at 1 because the empty array is already the innermost level: 2999 objects end up
    // around it. Moving the value avoids copying the whole nest on each round.
    for (int i = 1; i < kDepth; ++i) {
        Json outer = Json::object();
        outer["k"] = std::move(value);
        value = std::move(outer);
    }
    const std::string text = printed(value);
    EXPECT_EQ(text.rfind("{\n  \"k\": {\n    \"k\": {\n", 0), 0u);
    // Thirty levels of two spaces make 60, the widest indent. The checks below show that no line
    // has 61 spaces and that the 29th level still gets its ordinary 58, so the cap starts neither
    // late nor early.
    const std::string innermost = "\n" + std::string(60, ' ') + "\"k\": []\n";
    EXPECT_NE(text.find(innermost), std::string::npos);
    EXPECT_EQ(text.find(std::string(61, ' ')), std::string::npos);
    EXPECT_NE(text.find("\n" + std::string(58, ' ') + "\"k\": {\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 6), "  }\n}\n");
    // Each of the 2999 objects adds one line feed after its opening brace and one before its
    // closing brace, which makes 5998. The final line feed makes 5999; the empty array adds none.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 * kDepth - 1);
}

// A reply's worst shapes for the printer: deep containers, deep members, long runs of short
// elements. None prints to more than 64 times its compact text.
TEST(JsonOutputTest, OutputStaysWithin64TimesTheValue) {
    const auto deep = [](std::string_view open, std::string_view inner, std::string_view close, int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) {
            text += open;
        }
        text += inner;
        for (int i = 0; i < depth; ++i) {
            text += close;
        }
        return text;
    };
    // Adds one level holding 5000 elements. At the widest indent the two compact bytes ",0" become
    // 63: the comma, a line feed, 60 spaces and the digit.
    std::string wide_deep = "[";
    for (int i = 0; i < 5000; ++i) {
        wide_deep += i > 0 ? ",0" : "0";
    }
    wide_deep += "]";
    const std::vector<std::string> texts = {
        deep("[", "", "]", 512),
        deep("[", "[],[],[],[],[],[]", "]", 510),
        deep("{\"\":", "0", "}", 511),
        deep("[", wide_deep, "]", 511),
        deep("[", "\"\\u0001\",1", "]", 511),
    };
    for (const auto& text : texts) {
        const Json value = Json::parse(text);
        const std::string compact = value.dump();
        const std::string pretty = printed(value);
        // The bound rests on the indent cap: a lone bracket, one compact byte, prints as at most
        // 60 spaces, itself and a line feed, 62 bytes. Were the indent to grow with depth, a
        // bracket 500 levels down would take 1000 spaces.
        EXPECT_LE(pretty.size(), 64 * compact.size()) << text.substr(0, 40);
    }
}

// A stream that keeps the size of each write it gets.
class WriteSizes : public std::streambuf {
public:
    std::vector<std::size_t> writes;

protected:
    // Reports every byte as taken; a smaller count would put the stream in a failed state and end
    // the writing early.
    std::streamsize xsputn(const char*, std::streamsize count) override {
        writes.push_back(static_cast<std::size_t>(count));
        return count;
    }
    // No buffer is set, so a character written singly arrives here and counts as a write of one
    // byte.
    int_type overflow(int_type c) override {
        writes.push_back(1);
        return c;
    }
};

// One long string goes out in pieces: the printer never holds a second copy of it.
TEST(JsonOutputTest, LongStringsAreWrittenInPieces) {
    const Json value = Json::array({std::string(3 * 1024 * 1024, 'a'), std::string(1024 * 1024, '\x01')});
    WriteSizes sizes;
    std::ostream out(&sizes);
    write_pretty_json(out, value);
    std::size_t total = 0;
    std::size_t largest = 0;
    for (const std::size_t size : sizes.writes) {
        total += size;
        largest = std::max(largest, size);
    }
    EXPECT_EQ(total, 3 * 1024 * 1024 + 6 * 1024 * 1024 + 14);
    EXPECT_LT(largest, 80u * 1024);
}

TEST(JsonWriterTest, ADocumentWrittenInPartsIsTheDocumentPrintedWhole) {
    const JsonDocument reply(R"({"b":[1,{"c":"\u0001"}],"a":{}})");
    std::ostringstream out;
    {
        // The inner block destroys the writer before the text is read, so the comparison does not
        // depend on when the writer passes its output on.
        JsonWriter writer(out);
        writer.begin_object();
        writer.key("reply");
        write_json_view(writer, reply.root());
        writer.key("empty");
        writer.begin_array();
        // Closes the innermost open container, here the empty array. The two calls at the end of
        // the block close the list and then the outer object, so their number has to match the
        // begin calls.
        writer.end();
        writer.key("list");
        writer.begin_array();
        writer.value(Json(1.0));
        writer.string("x\x7f");
        write_json_view(writer, *reply.root().find("b"));
        writer.end();
        writer.end();
    }
    // Members are added in the order they were written above. The texts match only if Json keeps
    // insertion order; sorted keys would put "empty" before "reply" and "a" before "b".
    Json whole = Json::object();
    whole["reply"] = Json::parse(R"({"b":[1,{"c":"\u0001"}],"a":{}})");
    whole["empty"] = Json::array();
    whole["list"] = Json::array({1.0, "x\x7f", Json::parse(R"([1,{"c":"\u0001"}])")});
    EXPECT_EQ(out.str() + "\n", printed(whole));

    std::ostringstream compact;
    {
        // With false the writer leaves out line feeds and indents, so the result equals the source
        // text, which has no blanks either.
        JsonWriter writer(compact, false);
        write_json_view(writer, reply.root());
    }
    EXPECT_EQ(compact.str(), R"({"b":[1,{"c":"\u0001"}],"a":{}})");
}

}  // namespace
}  // namespace tolv
