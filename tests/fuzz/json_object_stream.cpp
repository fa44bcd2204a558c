// The streamed reader of one JSON object. The first byte picks how many bytes a read hands over (0:
// all asked for); the rest is the file. Read that way or whole, it hands over the same pieces and
// ends the same way; each object or array it hands over ends where a byte by byte scan ends it; and a
// text the whole parser reads as an object reads as that object. An element taken with its padding
// (each padding byte read, as a parser in place reads them) and let go once taken gives the same
// pieces. One value delimited in place ends where the scan, or the text that is that value, ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/bounded_json.h"
#include "core/json/shaped_json.h"
#include "sessions/common/json_object_stream.h"
#include "support/memory_file_system.h"

namespace {

using tolv::sessions::SessionFailure;

// Every call as it came: 'm' key and value, 'l' for the list's start, 'e' and an element.
struct Calls final : tolv::sessions::JsonObjectSink {
    bool member(std::string_view key, std::string_view value) override {
        calls.push_back("m" + std::string(key) + '\0' + std::string(value));
        return true;
    }
    void list_start() override { calls.emplace_back("l"); }
    bool element(std::string_view value) override {
        calls.push_back("e" + std::string(value));
        return true;
    }
    std::vector<std::string> calls;
};

// The calls of a sink that takes each element with its padding, reads the padding, and lets the
// element go.
struct PaddedCalls final : tolv::sessions::JsonObjectSink {
    bool member(std::string_view key, std::string_view value) override {
        calls.push_back("m" + std::string(key) + '\0' + std::string(value));
        return true;
    }
    void list_start() override { calls.emplace_back("l"); }
    bool element(std::string_view) override { std::abort(); }
    bool padded_element(std::string_view value, const std::function<void()>& release) override {
        calls.push_back("e" + std::string(value));
        for (std::size_t i = 0; i < tolv::kJsonTextPadding; ++i) {
            padding_sum = padding_sum + static_cast<unsigned char>(value.data()[value.size() + i]);
        }
        release();
        return true;
    }
    std::vector<std::string> calls;
    volatile unsigned padding_sum = 0;
};

// The object rebuilt from its members, the streamed list as "list".
struct Rebuild final : tolv::sessions::JsonObjectSink {
    bool member(std::string_view key, std::string_view value) override {
        auto parsed = tolv::try_parse_outside_json(value);
        if (!parsed) return false;
        object[std::string(key)] = std::move(*parsed);
        return true;
    }
    void list_start() override { object["list"] = tolv::Json::array(); }
    bool element(std::string_view value) override {
        auto parsed = tolv::try_parse_outside_json(value);
        if (!parsed) return false;
        object["list"].push_back(std::move(*parsed));
        return true;
    }
    tolv::Json object = tolv::Json::object();
};

// How the stream ended: none when it read an object, else the kind of its failure.
std::optional<SessionFailure> stream(const std::string& text, std::size_t read_size,
                                     tolv::sessions::JsonObjectSink& sink) {
    tolv::test::MemoryFileSystem fs;
    fs.set_read_size(read_size);
    fs.add_file("/f.json", text);
    const auto failure = tolv::sessions::stream_json_object(fs, "/f.json", "list", sink, 1 << 20);
    return failure ? std::optional(failure->cause) : std::nullopt;
}

// Where a byte by byte scan ends the object or array `text` begins with; npos when it does not.
std::size_t scanned_end(std::string_view text) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t read_size = data[0] % 16;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    Calls whole;
    Calls pieces;
    const auto whole_end = stream(text, 0, whole);
    if (whole_end != stream(text, read_size, pieces) || whole.calls != pieces.calls) std::abort();
    PaddedCalls padded;
    if (stream(text, read_size, padded) != whole_end || padded.calls != whole.calls) std::abort();
    for (const std::string& call : whole.calls) {
        if (call.size() > 1 && (call[1] == '{' || call[1] == '[') && call[0] != 'm' &&
            scanned_end(std::string_view(call).substr(1)) != call.size() - 1) {
            std::abort();
        }
    }

    // A value delimited where it lies ends where the byte by byte scan ends it, and a text that is one
    // JSON value ends at its last byte but white space.
    const std::size_t end = tolv::sessions::json_value_end(text, 0);
    if (!text.empty() && (text[0] == '{' || text[0] == '[') && end != scanned_end(text)) std::abort();
    const auto parsed = tolv::try_parse_outside_json(text);
    if (parsed && std::string_view("{[\"-0123456789tfn").find(text[0]) != std::string_view::npos &&
        end != text.find_last_not_of(" \t\r\n") + 1) {
        std::abort();
    }
    if (parsed && parsed->is_object()) {
        Rebuild rebuilt;
        if (stream(text, read_size, rebuilt) || rebuilt.object != *parsed) std::abort();
    }
    return 0;
}
