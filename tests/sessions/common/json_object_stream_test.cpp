#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/json/bounded_json.h"
#include "sessions/common/json_object_stream.h"
#include "support/memory_file_system.h"

namespace tolv::sessions {
namespace {

// Rebuilds the object from what it is handed, the streamed list as "list".
struct Rebuild final : JsonObjectSink {
    bool member(std::string_view key, std::string_view value) override {
        auto parsed = try_parse_outside_json(value);
        if (!parsed) {
            return false;
        }
        object[std::string(key)] = std::move(*parsed);
        return true;
    }
    void list_start() override { object["list"] = Json::array(); }
    bool element(std::string_view value) override {
        auto parsed = try_parse_outside_json(value);
        if (!parsed) {
            return false;
        }
        object["list"].push_back(std::move(*parsed));
        return true;
    }
    Json object = Json::object();
};

// How a stream ended: "read", or the kind of its failure.
std::string outcome(const std::optional<SessionError>& failure) {
    if (!failure) {
        return "read";
    }
    switch (failure->cause) {
        case SessionFailure::Unreadable: return "unreadable";
        case SessionFailure::Malformed: return "not an object";
        case SessionFailure::TooLarge: return "too large";
        case SessionFailure::Other: break;
    }
    return "other: " + failure->message;
}

std::string stream(const std::string& text, Json* rebuilt = nullptr, std::size_t cap = 1 << 20,
                   std::size_t read_size = 0) {
    test::MemoryFileSystem fs;
    fs.set_read_size(read_size);
    fs.add_file("/f.json", text);
    Rebuild sink;
    const auto failure = stream_json_object(fs, "/f.json", "list", sink, cap);
    if (rebuilt != nullptr) {
        *rebuilt = sink.object;
    }
    return outcome(failure);
}

TEST(JsonObjectStream, ReadsWhatTheWholeParserReadsAsAnObject) {
    const std::string texts[] = {
        "{}",
        " \n{ } \r\n",
        R"({"a":1,"list":[1,"x]",{"b":[2,{"c":"}"}]}],"z":null})",
        R"({"list" : [ ] , "s":"a\"b\\","n":-1.5e3,"t":true})",
        "{\"k\\u0041\":\"v\",\"list\":[\n{\"x\":1}\n,\n2\n]}",
        R"({"list":{"not":"an array"},"list2":[1]})",
        R"({"a":1}x)",
        R"({"a":1}{"b":2})",
        R"([{"a":1}])",
        R"("text")",
        R"({"a":1,})",
        R"({"a" 1})",
        R"({"a":tru})",
        R"({"list":[1 2]})",
        R"({"list":[1,]})",
        R"({"list":[{"a":1]]})",
        R"({"a":[1})",
        "{\"a\":\"unterminated",
        "{\"a\":1",
        "",
        "{\"a\":\"\xff\"}",
        "{\"\xff\":1}",
        R"({"a":1,"a":2})",
        R"({"list":[1],"list":[2,3]})",
    };
    // Read whole, and a few bytes at a time: values then run across the reads.
    for (const std::size_t read_size : {0, 1, 3}) {
        for (const std::string& text : texts) {
            Json rebuilt;
            const auto whole = try_parse_outside_json(text);
            const bool object = whole && whole->is_object();
            EXPECT_EQ(stream(text, &rebuilt, 1 << 20, read_size), object ? "read" : "not an object")
                << text << " read by " << read_size;
            if (object) {
                EXPECT_EQ(rebuilt, *whole) << text;
            }
        }
    }
}

// A quote or a backslash inside a text is found wherever it falls among the bytes passed at once.
TEST(JsonObjectStream, EscapesAtEveryPlaceInALongText) {
    for (std::size_t before = 0; before <= 17; ++before) {
        for (const std::string escape : {"\\\"", "\\\\", "\\n", "\\u0022"}) {
            const std::string inner = std::string(before, 'x') + escape + std::string(before % 9, 'y');
            const std::string text = R"({"a":")" + inner + R"(","list":[")" + inner + R"(",{"b":")" + inner + R"("}]})";
            Json rebuilt;
            EXPECT_EQ(stream(text, &rebuilt), "read") << text;
            EXPECT_EQ(rebuilt, *try_parse_outside_json(text)) << text;
        }
    }
}

// Keeps the elements as handed over, unparsed: where each was cut.
struct Cuts final : JsonObjectSink {
    bool member(std::string_view, std::string_view) override { return true; }
    void list_start() override { elements.clear(); }
    bool element(std::string_view value) override {
        elements.emplace_back(value);
        return true;
    }
    std::vector<std::string> elements;
};

// An element ends at its closing bracket whatever falls on the edges of the bytes scanned at once:
// runs of backslashes, escaped quotes and brackets inside texts, and (no JSON, cut all the same) a
// backslash outside them, which escapes nothing.
TEST(JsonObjectStream, ElementsAreCutAtTheirEndAtEveryOffset) {
    const std::string inside[] = {R"(\\)", R"(\")", R"(\\\")", R"(\\\\)", "[{", "}]", R"(\u005c)"};
    std::vector<std::string> elements;
    for (std::size_t lead = 0; lead < 140; ++lead) {
        const std::string pad(lead, 'x');
        for (const std::string& piece : inside) {
            elements.push_back(R"({"a":")" + pad + piece + R"(","b":[[{}],")" + piece + pad + R"("]})");
        }
        elements.push_back("[" + pad + R"(\"},"])");
        elements.push_back(R"({")" + pad + R"(":{"c":[")" + std::string(lead % 4 * 2, '\\') + R"(\"}"]}})");
    }
    std::string text = R"({"list":[)";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        text += (i > 0 ? "," : "") + elements[i];
    }
    text += "]}";
    // Read whole, and in reads that end anywhere inside the elements.
    for (const std::size_t read_size : {0, 1, 5, 64, 100}) {
        test::MemoryFileSystem fs;
        fs.set_read_size(read_size);
        fs.add_file("/f.json", text);
        Cuts sink;
        EXPECT_EQ(outcome(stream_json_object(fs, "/f.json", "list", sink, 1 << 20)), "read");
        EXPECT_EQ(sink.elements, elements) << "read by " << read_size;
    }
}

TEST(JsonObjectStream, LargePiecesAndLongFiles) {
    const std::string big(100, 'x');
    EXPECT_EQ(stream(R"({"list":[")" + big + R"("]})", nullptr, 50), "too large");
    EXPECT_EQ(stream(R"({"a":")" + big + R"("})", nullptr, 50), "too large");
    // Many elements across read chunks, each piece small.
    std::string text = R"({"list":[)";
    for (int i = 0; i < 40000; ++i) {
        text += (i > 0 ? "," : "") + std::string(R"({"i":)") + std::to_string(i) + R"(,"s":"a\\\"b"})";
    }
    text += "]}";
    Json rebuilt;
    EXPECT_EQ(stream(text, &rebuilt, 64), "read");
    ASSERT_EQ(rebuilt["list"].size(), 40000u);
    EXPECT_EQ(rebuilt["list"][39999]["i"], 39999);
    EXPECT_EQ(rebuilt["list"][39999]["s"], "a\\\"b");

    test::MemoryFileSystem fs;
    Rebuild sink;
    const auto gone = stream_json_object(fs, "/gone.json", "list", sink, 10);
    EXPECT_EQ(outcome(gone), "unreadable");
    EXPECT_EQ(gone.value_or(SessionError()).message, "No such file or directory");
}

}  // namespace
}  // namespace tolv::sessions
