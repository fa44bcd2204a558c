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

}  // namespace
}  // namespace tolv
