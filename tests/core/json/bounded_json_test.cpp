// The one reader of outside JSON: the depth bound, the parser's own errors, and values built exactly
// as the library's parser builds them; and held documents, read and printed where they lie exactly as
// the value the reader builds, within their budget.
#include "core/json/bounded_json.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/json/json_document.h"
#include "core/json/json_scan.h"
#include "core/output/json_writer.h"

namespace tolv {
namespace {

std::string nested(const std::string& open, const std::string& close, std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) {
        text += open;
    }
    for (std::size_t i = 0; i < depth; ++i) {
        text += close;
    }
    return text;
}

std::string nested_objects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) {
        text += "{\"a\":";
    }
    return text + "1" + std::string(depth, '}');
}

std::string parse_outcome(const std::string& text) {
    try {
        return "ok: " + parse_outside_json(text).dump();
    } catch (const Error& error) {
        return error.chain();
    }
}

TEST(BoundedJsonTest, NestingPastTheBoundIsRefusedWhereverItStands) {
    const std::string too_deep = "JSON nested deeper than 512 levels";
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"512 arrays", nested("[", "]", 512), true},
        {"513 arrays", nested("[", "]", 513), false},
        {"512 objects", nested_objects(512), true},
        {"513 objects", nested_objects(513), false},
        {"deep array before a sibling", "{\"a\":" + nested("[", "]", 55000) + ",\"b\":1}", false},
        {"deep object inside an array", "[1," + nested_objects(600) + "]", false},
        {"deep and unclosed", std::string(100000, '['), false},
        {"brackets inside strings do not count", "[\"" + std::string(5000, '[') + "\\\"" + "{{{\"]", true},
    };
    for (const auto& c : cases) {
        const std::string outcome = parse_outcome(c.text);
        if (c.accepted) {
            EXPECT_EQ(outcome.rfind("ok: ", 0), 0u) << c.what << ": " << outcome.substr(0, 200);
            EXPECT_TRUE(try_parse_outside_json(c.text).has_value()) << c.what;
        } else {
            EXPECT_EQ(outcome, too_deep) << c.what;
            EXPECT_FALSE(try_parse_outside_json(c.text).has_value()) << c.what;
        }
    }
}

TEST(BoundedJsonTest, SyntaxErrorsCarryTheParsersMessage) {
    for (const std::string text : {"", "hello", "[1,2", "{\"a\":1} x", "{\"a\" 1}", "\"\xff\""}) {
        const std::string outcome = parse_outcome(text);
        EXPECT_EQ(outcome.rfind("[json.exception.parse_error.101] parse error at line 1, column ", 0), 0u)
            << text << ": " << outcome;
        EXPECT_FALSE(try_parse_outside_json(text).has_value()) << text;
    }
}

// The library's own parser is the reference for every value the reader builds, repeated keys
// included: a key given twice keeps its first place and its last value.
TEST(BoundedJsonTest, ValuesAreTheParsersValues) {
    const std::vector<std::string> texts = {
        "null",
        " true ",
        "\xEF\xBB\xBF[1]",
        R"([0, -1, 18446744073709551615, -9223372036854775808, 1.5, 1e300, -0.0, 2.50])",
        R"({"z":1,"a":{"y":[],"x":{}},"m":"\u00e9\ud83d\ude00\n\"","n":null})",
        R"({"a":1,"b":2,"a":3})",
        R"({"a":{"k":1},"b":[{"c":1,"c":[2]}],"a":{"k":2,"j":3}})",
        R"([{"x":1,"y":2,"x":3,"z":4,"y":5}])",
    };
    for (const auto& text : texts) {
        EXPECT_EQ(parse_outside_json(text).dump(), Json::parse(text).dump()) << text;
    }
}

// The scanner takes a number where the parser finds it finite, on either side of where its integer
// digits alone decide (308 of them are finite whatever follows; from 309 on, the value decides).
TEST(BoundedJsonTest, NumbersAreTakenWhereTheParserFindsThemFinite) {
    const std::string nines(308, '9');
    const std::string zeros(308, '0');
    const struct {
        std::string number;
        bool finite;
    } cases[] = {
        {nines, true},
        {nines + ".9", true},
        {"-" + nines + ".5", true},
        {"1" + zeros + ".5", true},
        {"1" + zeros, true},
        {"2" + zeros + ".0", false},
        {"-2" + zeros, false},
        {nines + "9.0", false},
        {"0." + std::string(400, '0') + "1", true},
        {"1" + zeros.substr(1) + "e1", true},
        {"1" + zeros.substr(1) + "e2", false},
        {"0.1e309", true},
        {"0.5e309", false},
    };
    for (const auto& c : cases) {
        const std::string text = "[" + c.number + "]";
        ASSERT_EQ(Json::accept(text), c.finite) << c.number;
        EXPECT_EQ(scan_json_text(text, JsonScan{}), c.finite) << c.number;
        if (c.finite) {
            EXPECT_EQ(parse_outside_json(text).dump(), Json::parse(text).dump()) << c.number;
        }
    }
}

TEST(BoundedJsonTest, WideObjectsKeepOrderAndMergeRepeatedKeys) {
    // Wide enough to take the sorted path; the library would look each key up linearly.
    constexpr int kMembers = 50000;
    std::string text = "{";
    for (int i = 0; i < kMembers; ++i) {
        text += "\"k" + std::to_string(kMembers - i) + "\":" + std::to_string(i) + ",";
    }
    text += "\"k7\":\"last\",\"k" + std::to_string(kMembers) + "\":[true]}";
    const Json value = parse_outside_json(text);
    ASSERT_TRUE(value.is_object());
    const auto& members = value.get_ref<const Json::object_t&>();
    ASSERT_EQ(members.size(), static_cast<std::size_t>(kMembers));
    EXPECT_EQ(members.front().first, "k" + std::to_string(kMembers));
    EXPECT_EQ(members.front().second, Json::array({true})) << "a repeated key takes its last value";
    EXPECT_EQ((members.begin() + (kMembers - 7))->first, "k7") << "and keeps its first place";
    EXPECT_EQ((members.begin() + (kMembers - 7))->second, "last");
    EXPECT_EQ(members.back().first, "k1");
    EXPECT_EQ(value["k1"], kMembers - 1);
}

// A NUL byte is never JSON, and the library's parser would take it for the end of the text.
TEST(BoundedJsonTest, ANulByteIsRefusedWhereverItStands) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::string("{\"a\":1}\0garbage", 16), "JSON text holds a NUL byte at byte 7"},
        {std::string("{\"a\":\"x\0y\"}", 11), "JSON text holds a NUL byte at byte 7"},
        {std::string("\0", 1), "JSON text holds a NUL byte at byte 0"},
        {std::string("[1]\n\0", 5), "JSON text holds a NUL byte at byte 4"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_outcome(text), expected);
        EXPECT_FALSE(try_parse_outside_json(text).has_value());
    }
}

// The parser quotes what it last read; of a long string only the end, where the fault is, is shown.
TEST(BoundedJsonTest, ALongQuotedTokenIsCutToItsEnd) {
    const std::string text = "[\"" + std::string(1 << 20, 'a') + "\u00e9\x01\"]";
    const std::string outcome = parse_outcome(text);
    EXPECT_LT(outcome.size(), 400u) << outcome.substr(0, 400);
    const std::string tail = "last read: '..." + std::string(31, 'a') + "\u00e9<U+0001>'";
    ASSERT_GE(outcome.size(), tail.size());
    EXPECT_EQ(outcome.substr(outcome.size() - tail.size()), tail) << outcome;
    // A short token is kept whole.
    EXPECT_NE(parse_outcome("[\"ab\x01\"]").find("last read: '\"ab<U+0001>'"), std::string::npos);
}

// Strings of a mebibyte and more are decoded by the reader itself: the values are the library's,
// keys and skipped members included, and a text that is no JSON gets the library's message with its
// true position.
TEST(BoundedJsonTest, LongStringsAreTheParsersStringsAndFaultsKeepTheirPlace) {
    const std::string long_a(1 << 20, 'a');
    const std::string escaped = long_a + R"(\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00\u0000)" + "\xC3\xA9";
    const std::vector<std::string> texts = {
        "\"" + long_a + "\"",
        R"({"k":")" + escaped + R"(","n":1,")" + long_a + R"(":[")" + long_a + R"(","x"],"e":""})",
        "[\"" + long_a + "\\\\\",\"" + long_a + "\"]",
    };
    for (const auto& text : texts) {
        EXPECT_TRUE(parse_outside_json(text) == Json::parse(text)) << text.substr(0, 20);
    }

    static constexpr std::string_view kRoot[] = {"items"};
    static constexpr std::string_view kElement[] = {"id"};
    std::vector<Json> handed;
    JsonSelection selection;
    selection.root_keys = kRoot;
    selection.list_key = "items";
    selection.element_keys = kElement;
    selection.on_element = [&](Json&& element) {
        handed.push_back(std::move(element));
        return true;
    };
    const std::string listing = R"({"skip":")" + long_a + R"(","items":[{"big":")" + long_a + R"(","id":")" + escaped +
                                R"("},{"id":"b"}]})";
    EXPECT_EQ(parse_outside_json_selected(listing, selection).dump(), R"({"items":[]})");
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_TRUE(handed[0]["id"] == Json::parse(R"(")" + escaped + R"(")"));
    EXPECT_EQ(handed[1].dump(), R"({"id":"b"})");

    // Faults after, inside and around a long string: the message the text without stand-ins gives.
    const std::string after = "[\"" + long_a + "\", tru]";
    EXPECT_NE(parse_outcome(after).find("column " + std::to_string(long_a.size() + 9) + ":"), std::string::npos)
        << parse_outcome(after).substr(0, 200);
    for (const std::string& bad : {"[\"" + long_a + "\\ud800\"]", "{\"" + long_a + "\" 1}", "[\"" + long_a + "\\q\"]"}) {
        const std::string outcome = parse_outcome(bad);
        EXPECT_EQ(outcome.rfind("[json.exception.parse_error.101] parse error at line 1, column ", 0), 0u)
            << outcome.substr(0, 200);
        // Past the long string, not where a stand-in would have put it.
        EXPECT_NE(outcome.find(", column 1048"), std::string::npos) << outcome.substr(0, 200);
    }
}

// The library's parser over the whole text: its message, or "taken".
std::string library_message(const std::string& text) {
    try {
        [[maybe_unused]] const Json taken = Json::parse(text);
    } catch (const Json::exception& error) {
        return error.what();
    }
    return "taken";
}

// Texts that are no JSON, with long stretches the library's parser is spared when it is asked why: the
// reason is the one it gives over the whole text, its position and the end of what it quotes included.
TEST(BoundedJsonTest, TheReasonOfALongTextIsTheParsersOverTheWholeText) {
    constexpr std::size_t kLong = std::size_t{1} << 17;
    const std::string run(kLong, 'a');
    std::string mixed;
    while (mixed.size() < kLong) {
        mixed += "words \\n\\u00e9 \xC3\xA9\xF0\x9F\x98\x80 \\\" ";
    }
    const auto repeated = [&](std::string_view piece) {
        std::string text;
        while (text.size() < kLong) {
            text += piece;
        }
        return text;
    };
    std::string conversation = "[";
    while (conversation.size() < (std::size_t{1} << 20) + 10) {
        conversation += R"({"role":"user","content":"a message about the plan"},)";
    }
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a string that never ends", R"({"messages":[{"role":"user","content":")" + run},
        {"escapes and characters that never end", "[\"" + mixed},
        {"a control character after a long string", "[\"" + run + "\x01\"]"},
        {"a bad escape after a long string", "[\"" + mixed + "\\q\"]"},
        {"ill-formed UTF-8 after a long string", "[\"" + run + "\xC3(\"]"},
        {"a long key without its colon", "{\"" + run + "\" 1}"},
        {"a number after a long key, then a line feed", "{\"" + run + "\" 1\n}"},
        {"junk after a long string", R"({"k":")" + run + R"("}],,})"},
        {"a valid text, then junk", conversation + "]garbage"},
        {"a valid text and white space, then junk", "[1]" + std::string(kLong, ' ') + "x"},
        {"line feeds, then junk", std::string(kLong, '\n') + "x"},
        {"line ends between elements", "[" + repeated("\r\n[],") + "\r\nx"},
        {"spaces, then a second number", "[1" + std::string(kLong, ' ') + "2]"},
        {"spaces, then a missing element", "[" + std::string(kLong, '\t') + "1,]"},
        {"empty arrays, then junk", "[" + repeated("[],") + "x"},
        {"literals, then a broken one", "[" + repeated("true,") + "nul]"},
        {"nested empty arrays, then junk", "[[" + repeated("[[]],{},") + "[]],x]"},
        {"lines of arrays, then a string that never ends", repeated("[[],\n[]],\n") + "[\"" + run},
        {"a byte order mark and a string that never ends", "\xEF\xBB\xBF[\"" + run},
        {"an array deep in an object, then junk", R"({"a":{"b":[)" + repeated("null, ") + "}}"},
        {"a number too large", "[" + repeated("1234567890") + "]"},
        {"a number too large for its negative exponent",
         "[-" + repeated("9") + "e-" + std::to_string(kLong - 400) + "]"},
        {"a long fraction, then junk", "[0." + repeated("0123456789") + "x]"},
        {"a long number a little less large, then junk",
         "[" + repeated("5") + "e-" + std::to_string(kLong + 7) + " x]"},
    };
    for (const auto& [what, text] : cases) {
        const std::string ours = parse_outcome(text);
        const std::string theirs = library_message(text);
        ASSERT_NE(theirs, "taken") << what;
        // Of a long quote (of what it read last, or of a number too large), only its end.
        std::size_t head = std::string::npos;
        for (const std::string_view quote : {std::string_view("last read: '"), std::string_view("parsing '")}) {
            if (const std::size_t at = theirs.find(quote); at != std::string::npos && head == std::string::npos) {
                head = at + quote.size();
            }
        }
        if (head == std::string::npos || ours == theirs) {
            EXPECT_EQ(ours, theirs) << what;
            continue;
        }
        ASSERT_EQ(ours.substr(0, head + 3), theirs.substr(0, head) + "...") << what;
        const std::string tail = ours.substr(head + 3);
        EXPECT_GT(tail.size(), 40u) << what;
        EXPECT_EQ(theirs.substr(theirs.size() - tail.size()), tail) << what;
    }
}

// A text that may hold a secret (a reply carrying a key, cut short inside it): the parser's reason, its
// place and what it expected, without its quote of what it read last (nor of a number too large);
// short texts and long ones whose stretches the parser is spared alike.
TEST(BoundedJsonTest, ARefusalQuotingNothingKeepsTheReasonAndDropsTheText) {
    const std::string secret = "sk_live_9fQ2xSECRETw7Lm";
    const std::string pad = R"({"pad":")" + std::string(std::size_t{1} << 17, 'p') + R"(",)";
    // The library's message with its quote taken out.
    const auto unquoted = [](std::string message) {
        for (const auto& [lead, instead] : {std::pair<std::string, std::string>{"; last read: '", ""},
                                            std::pair<std::string, std::string>{"number overflow parsing '",
                                                                                "number overflow"}}) {
            const std::size_t at = message.find(lead);
            if (at == std::string::npos) {
                continue;
            }
            const std::size_t expected = message.find("'; expected ", at + lead.size());
            const std::size_t end = expected == std::string::npos ? message.size() : expected + 1;
            return message.substr(0, at) + instead + message.substr(end);
        }
        return message;
    };
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"cut inside the key", R"({"api_key": ")" + secret},
        {"cut inside a long reply", pad + R"("api_key": ")" + secret},
        {"cut after the key", R"({"api_key": ")" + secret + "\""},
        {"a control character in the key", R"({"api_key": ")" + secret + "\x01\"}"},
        {"a bad escape in the key", R"({"api_key": ")" + secret + "\\q\"}"},
        {"ill-formed UTF-8 in the key", R"({"api_key": ")" + secret + "\xC3(\"}"},
        {"the key left bare", R"({"api_key": )" + secret + "}"},
        {"a key in a name cut short", R"({")" + secret},
        {"a number too large", R"({"api_key": 12345678901234567890e99999})"},
        {"a NUL after the key", R"({"api_key": ")" + secret + std::string("\0\"}", 3)},
    };
    for (const auto& [what, text] : cases) {
        const std::string refusal = json_refusal_quoting_nothing(text);
        EXPECT_EQ(refusal.find(secret), std::string::npos) << what << ": " << refusal;
        EXPECT_EQ(refusal.find("12345678901234567890"), std::string::npos) << what << ": " << refusal;
        EXPECT_EQ(refusal.find("last read"), std::string::npos) << what << ": " << refusal;
        if (text.find('\0') != std::string::npos) {
            EXPECT_EQ(refusal, parse_outcome(text)) << what;
            continue;
        }
        EXPECT_EQ(refusal, unquoted(library_message(text))) << what;
    }
    EXPECT_EQ(json_refusal_quoting_nothing(nested("[", "]", 600)), "JSON nested deeper than 512 levels");
    EXPECT_EQ(json_refusal_quoting_nothing(R"({"api_key": "k"})"), "invalid JSON");
}

// What the parser is spared lies before the first byte that is no JSON, a margin before it, and only
// long stretches are spared.
TEST(BoundedJsonTest, OnlyLongStretchesBeforeTheFaultAreSkipped) {
    EXPECT_TRUE(json_stretches_to_skip("[\"" + std::string(3000, 'a')).empty());
    EXPECT_TRUE(json_stretches_to_skip("[" + std::string(4000, ' ') + "x").empty());
    const std::string text = "[\"" + std::string(10000, 'a') + "\", " + std::string(10000, ' ') + "x]";
    const auto skipped = json_stretches_to_skip(text);
    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_EQ(skipped[0].begin, 2u) << "a string's inside, from its opening quote";
    EXPECT_EQ(skipped[0].end, 10002u - 256u);
    EXPECT_EQ(skipped[1].begin, 10004u + 256u) << "white space but its ends";
    EXPECT_EQ(skipped[1].end, 20005u - 256u);
}

TEST(BoundedJsonTest, ASelectionBuildsOnlyWhatIsRead) {
    static constexpr std::string_view kRoot[] = {"keep", "items"};
    static constexpr std::string_view kElement[] = {"id"};
    const std::string text =
        R"({"skip":[[1,{"a":2}],"x"],"keep":{"k":[1]},"items":[{"id":"a","big":[1,2]},[],{"id":"b"},{"id":"c"}],"after":1})";
    std::vector<std::string> handed;
    JsonSelection selection;
    selection.root_keys = kRoot;
    selection.list_key = "items";
    selection.element_keys = kElement;
    selection.on_element = [&](Json&& element) {
        handed.push_back(element.dump());
        return handed.size() < 3;
    };
    const Json value = parse_outside_json_selected(text, selection);
    EXPECT_EQ(value.dump(), R"({"keep":{"k":[1]},"items":[]})");
    EXPECT_EQ(handed, (std::vector<std::string>{R"({"id":"a"})", "[]", R"({"id":"b"})"}));

    // What is skipped is still checked: its depth and its syntax.
    std::string deep = R"({"skip":)" + nested("[", "]", 512) + R"(,"keep":1})";
    EXPECT_THROW(parse_outside_json_selected(deep, selection), Error);
    EXPECT_THROW(parse_outside_json_selected(R"({"items":[{"id":"a"},{"id":"b"},{"id":"c"},{"x":]})", selection),
                 Error);
}

TEST(BoundedJsonTest, ReleasedValuesAreEmptied) {
    Json value = parse_outside_json(R"({"a":[1,[2,{"b":[3]}]],"c":{"d":"e"}})");
    release_json(value);
    EXPECT_EQ(value, Json::object());
    Json deep = parse_outside_json(nested("[", "]", 512));
    release_json(deep);
    EXPECT_EQ(deep, Json::array());
}


std::string printed_tree(const Json& value) {
    std::ostringstream out;
    write_pretty_json(out, value);
    return out.str();
}

std::string printed_view(const JsonView& value) {
    std::ostringstream out;
    {
        JsonWriter writer(out);
        write_json_view(writer, value);
    }
    return out.str();
}

std::string held_outcome(const std::function<std::string()>& run) {
    try {
        return run();
    } catch (const Error& error) {
        return "error: " + error.chain();
    }
}

// Texts whose values the scanner must read exactly as the library's parser does.
const std::vector<std::string>& held_value_texts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> list = {
            "null",
            " true ",
            "\xEF\xBB\xBF[1]",
            "\"\"",
            R"([0, -0, -1, 18446744073709551615, 18446744073709551616, -9223372036854775808, -9223372036854775809])",
            R"([1.5, 1e300, -0.0, 2.50, 1E5, 1e-400, 0.000001, 123456789012345678901234567890, 1.7976931348623157e308])",
            R"({"z":1,"a":{"y":[],"x":{}},"m":"\u00e9\ud83d\ude00\n\"\/\b\f\r\t\u0000\u001f\u007f\u0080","n":null})",
            R"({"a":1,"b":2,"a":3})",
            R"({"a":{"k":1},"b":[{"c":1,"c":[2]}],"a":{"k":2,"j":3}})",
            R"([{"x":1,"y":2,"x":3,"z":4,"y":5}])",
            R"({"\u0061":1,"a":2,"b\n":3,"b\u000a":4})",
            "{\"caf\xC3\xA9\":\"\xE2\x82\xAC \xF0\x9F\x98\x80 \xC2\x9B\",\"k\":[[[[{}]]]]}",
            "\t[\r\n1 ,\n2\t]\n",
        };
        // Wider than the keys compared one by one: hashed, and one repeated far from its first place.
        std::string wide = "{";
        for (int i = 0; i < 40; ++i) {
            wide += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        }
        list.push_back(wide + "\"k3\":\"last\",\"\\u006b39\":[true]}");
        list.push_back(wide + "\"end\":0}");
        return list;
    }();
    return texts;
}

TEST(JsonDocumentTest, ValuesAndPrintsAreThoseOfTheBuiltValue) {
    for (const auto& text : held_value_texts()) {
        const Json built = parse_outside_json(text);
        const JsonDocument document(text);
        EXPECT_EQ(document.root().to_json().dump(), built.dump()) << text;
        EXPECT_EQ(printed_view(document.root()), printed_tree(built)) << text;
    }
}

TEST(JsonDocumentTest, TextsThatAreNoJsonFailWithTheReadersMessage) {
    const std::vector<std::string> texts = {
        "", "hello", "[1,2", "{\"a\":1} x", "{\"a\" 1}", "\"\xff\"", "[1e400]", "[-1e400]", "[01]", "[1.]", "[-]",
        "[.5]", "[1e]", "[\"\\ud800\"]", "[\"\\udc00\"]", "[\"\\ud800\\u0041\"]", "[\"\\x\"]", "[\"a\tb\"]", "[tru]",
        "[true false]", "{\"a\":1,}", "[1,]", "\xEF\xBB[]", "\"\xED\xA0\x80\"", "\"\xC0\xAF\"", "\"\xF4\x90\x80\x80\"",
        std::string("[1]\0", 4), "[" + std::string(600, '[') + std::string(601, ']'),
        "1" + std::string(400, '0'),
    };
    for (const auto& text : texts) {
        const std::string expected = held_outcome([&] { return parse_outside_json(text).dump(); });
        ASSERT_EQ(expected.rfind("error: ", 0), 0u) << text.substr(0, 40);
        EXPECT_EQ(held_outcome([&] { return JsonDocument(text).root().to_json().dump(); }), expected)
            << text.substr(0, 40);
    }
}

TEST(JsonDocumentTest, LookupsWalksAndMembersFollowTheBuiltValue) {
    const JsonDocument document(
        R"({"list":[1,"two",{"three":3},[]],"dup":1,"text":"a\u00e9\n","dup":{"x":true},"empty":[],"e\u0073c":null})");
    const JsonView root = document.root();
    ASSERT_TRUE(root.is_object());
    EXPECT_EQ(root.find("dup")->raw(), R"({"x":true})") << "a repeated key gives its last value";
    EXPECT_EQ(root.find("esc")->kind(), JsonView::Kind::Null) << "keys are compared decoded";
    EXPECT_EQ(root.find("text")->text(), "a\u00e9\n");
    EXPECT_FALSE(root.find("missing"));
    EXPECT_FALSE(root.find("list")->find("x")) << "no member of an array";
    EXPECT_TRUE(root.repeats_keys());

    std::vector<std::string> elements;
    for (const JsonView element : root.find("list")->elements()) {
        elements.push_back(std::string(element.raw()));
    }
    EXPECT_EQ(elements, (std::vector<std::string>{"1", R"("two")", R"({"three":3})", "[]"}));
    EXPECT_TRUE(root.find("empty")->elements().empty());
    EXPECT_TRUE(root.find("text")->elements().empty());

    std::vector<std::string> members;
    for (const JsonMember member : root.members()) {
        members.push_back(std::string(member.key) + "=" + std::string(member.value.raw()).substr(0, 6));
    }
    EXPECT_EQ(members, (std::vector<std::string>{"list=[1,\"tw", "dup={\"x\":t", "text=\"a\\u00", "empty=[]", "esc=null"}));
}

TEST(JsonDocumentTest, WhatIsBuiltIsHeldToTheBudget) {
    // Small elements cost tens of bytes each once built: three times this text and 64 bytes are far
    // too few for all of them, and enough for one.
    std::string text = "{\"items\":[";
    for (int i = 0; i < 200; ++i) {
        text += (i > 0 ? ",{}" : "{}");
    }
    text += "]}";
    const JsonDocument document(text, JsonBudget{64}, "reading response body from /items");
    EXPECT_EQ(held_outcome([&] { return document.root().to_json().dump(); }),
              "error: reading response body from /items: too large to hold in memory (more than 3 times its " +
                  std::to_string(text.size()) + " bytes plus 64 bytes)");
    EXPECT_EQ((*document.root().find("items")->elements().begin()).to_json().dump(), "{}");
    // Printed from the text, nothing of it is built.
    EXPECT_EQ(printed_view(document.root()), printed_tree(parse_outside_json(text)));
    EXPECT_EQ(held_outcome([&] { return parse_outside_json(text, JsonBudget{64}).dump(); }),
              "error: too large to hold in memory (more than 3 times its " + std::to_string(text.size()) +
                  " bytes plus 64 bytes)");
    EXPECT_EQ(parse_outside_json(text, JsonBudget{}).dump(), parse_outside_json(text).dump());
}

TEST(JsonBudgetTest, TheBoundCountsTheBytesThatArrivedLessTheProgramsOwnPart) {
    // Three times the bytes that arrived and the slack, less the text held and a quarter of the slack
    // (at most 16 MiB) for what the program holds of its own.
    constexpr std::size_t kMiB = std::size_t{1024} * 1024;
    struct Case {
        std::size_t text;
        JsonBudget budget;
        std::size_t limit;
        std::string described;
    };
    const Case cases[] = {
        {1000, JsonBudget{}, 2000 + 48 * kMiB, "3 times its 1000 bytes plus 64 MiB"},
        {400, JsonBudget{256}, 800 + 192, "3 times its 400 bytes plus 256 bytes"},
        {4 * kMiB, JsonBudget{512 * kMiB}, 8 * kMiB + 496 * kMiB, "3 times its 4194304 bytes plus 512 MiB"},
        // Ill-formed UTF-8 decoded to three times its bytes: the text has taken the part it grew by.
        {3000, JsonBudget{kJsonBudgetSlack, 1000}, 48 * kMiB, "3 times its 1000 bytes plus 64 MiB"},
        {5000, JsonBudget{256, 1000}, 0, "3 times its 1000 bytes plus 256 bytes"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json_budget_limit(c.text, c.budget), c.limit) << c.described;
        EXPECT_EQ(describe_json_budget(c.text, c.budget), "too large to hold in memory (more than " + c.described + ")");
    }
}

}  // namespace
}  // namespace tolv
