// The scanner asks its receiver about each string before it decodes it: a string passed over or
// refused there is never decoded, and the room it is asked about is the text between its quotes.
#include "core/json/json_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolv {
namespace {

// Answers the strings in turn from `answers` (then decodes), and writes down what it is handed.
class ScriptedReceiver final : public JsonEvents {
public:
    explicit ScriptedReceiver(std::vector<Upcoming> answers) : m_answers(std::move(answers)) {}

    std::vector<std::string> seen;

    bool null() override { return note("null"); }
    bool boolean(bool value) override { return note(value ? "true" : "false"); }
    bool integer(std::int64_t value) override { return note(std::to_string(value)); }
    bool unsigned_integer(std::uint64_t value) override { return note(std::to_string(value)); }
    bool floating(double) override { return note("float"); }
    Upcoming upcoming_string(std::size_t raw_bytes, bool is_key) override {
        const Upcoming answer = m_next < m_answers.size() ? m_answers[m_next++] : Upcoming::Decode;
        const char* word = answer == Upcoming::Decode ? "decode" : answer == Upcoming::Pass ? "pass" : "stop";
        note(std::string(is_key ? "key? " : "string? ") + std::to_string(raw_bytes) + " " + word);
        return answer;
    }
    bool string(std::string& value) override { return note("string " + value); }
    bool key(std::string& value) override { return note("key " + value); }
    bool start_object() override { return note("{"); }
    bool end_object() override { return note("}"); }
    bool start_array() override { return note("["); }
    bool end_array() override { return note("]"); }

private:
    bool note(std::string event) {
        seen.push_back(std::move(event));
        return true;
    }

    std::vector<Upcoming> m_answers;
    std::size_t m_next = 0;
};

using Upcoming = JsonEvents::Upcoming;

TEST(JsonScanTest, AStringIsDecodedOnlyWhenItsReceiverAsksForIt) {
    // The room asked about is the written text: "\u00e9x" takes seven bytes, two once decoded.
    const std::string text = R"({"a":"\u00e9x","bb":["skip me",1],"c":"never"})";
    ScriptedReceiver receiver({Upcoming::Decode, Upcoming::Decode, Upcoming::Decode, Upcoming::Pass, Upcoming::Decode,
                               Upcoming::Stop});
    EXPECT_FALSE(scan_json_text(text, JsonScan{&receiver}));
    EXPECT_EQ(receiver.seen, (std::vector<std::string>{"{", "key? 1 decode", "key a", "string? 7 decode",
                                                        "string \xC3\xA9x", "key? 2 decode", "key bb", "[",
                                                        "string? 7 pass", "1", "]", "key? 1 decode", "key c",
                                                        "string? 5 stop"}));

    // Passed over, a key or a value is still checked as part of the text.
    ScriptedReceiver passing({Upcoming::Pass, Upcoming::Pass});
    EXPECT_FALSE(scan_json_text(R"({"a":"b\x"})", JsonScan{&passing}));
    ScriptedReceiver whole({Upcoming::Pass, Upcoming::Pass});
    EXPECT_TRUE(scan_json_text(R"({"a":"b"})", JsonScan{&whole}));
    EXPECT_EQ(whole.seen, (std::vector<std::string>{"{", "key? 1 pass", "string? 1 pass", "}"}));
}

// A string's text is read a word at a time, its first words in place and a longer run of plain bytes by
// the loop beside it: wherever the first byte that needs a look falls (in the first word, at the end of
// what is read in place or past it, in the last bytes of the text that fill no word), the verdict and
// the value are the same, and so after a character past ASCII, where the run starts again.
TEST(JsonScanTest, AStringsEndIsFoundWhereverItFalls) {
    const std::string plain_bytes = "We ship the release notes with every build, 0123456789 {}[]:;'~!? ";
    std::string plain;
    while (plain.size() < 300) {
        plain += plain_bytes;
    }
    const struct Ending {
        const char* name;
        std::string bytes;  // after the run
        bool accepted;
        std::string value_end;  // of an accepted string, after the run
    } endings[] = {
        {"quote", "\"", true, ""},
        {"escape", "\\n\"", true, "\n"},
        {"escaped quote", "\\\"\"", true, "\""},
        {"two-byte character", "\xC3\xA9\"", true, "\xC3\xA9"},
        {"four-byte character", "\xF0\x9F\x98\x80\"", true, "\xF0\x9F\x98\x80"},
        {"character, then a run again", "\xC3\xA9" + plain.substr(0, 45) + "\"", true,
         "\xC3\xA9" + plain.substr(0, 45)},
        {"control character", "\x01\"", false, ""},
        {"bad escape", "\\x\"", false, ""},
        {"ill-formed byte", "\xFF\"", false, ""},
        {"cut character", "\xC3\"", false, ""},
        {"end of text", "", false, ""},
    };
    for (const std::size_t run : {0, 1, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 39, 40, 41, 47, 48, 49, 64, 65, 257}) {
        for (const Ending& ending : endings) {
            // Close behind the string, and with room for several words after it.
            for (const std::string& after : {std::string("]"), "]" + std::string(40, ' ')}) {
                const bool open = ending.bytes.empty();
                const std::string text = "[\"" + plain.substr(0, run) + ending.bytes + (open ? "" : after);
                const std::string label = std::string(ending.name) + ", run " + std::to_string(run) + ", " +
                                          std::to_string(after.size()) + " after";
                ScriptedReceiver receiver({});
                EXPECT_EQ(scan_json_text(text, JsonScan{&receiver}), ending.accepted) << label;
                EXPECT_EQ(scan_json_text(text, JsonScan{}), ending.accepted) << label;
                if (ending.accepted) {
                    const std::string value = plain.substr(0, run) + ending.value_end;
                    const std::size_t raw = run + ending.bytes.size() - 1;
                    const std::vector<std::string> events{"[", "string? " + std::to_string(raw) + " decode",
                                                          "string " + value, "]"};
                    EXPECT_EQ(receiver.seen, events) << label;
                }
            }
        }
    }
}

}  // namespace
}  // namespace tolv
