// Key presses from the bytes a terminal sends, across split reads; mouse, focus and paste markers
// never become keys.
#include <gtest/gtest.h>

#include "tui/term/keys.h"

namespace tolv::tui {
namespace {

// Each read fed in turn, then the wait for a lone ESC expired.
std::vector<std::string> decode(const std::vector<std::string>& reads, bool expire = true) {
    KeyDecoder decoder;
    std::vector<std::string> names;
    for (const auto& bytes : reads) {
        for (const auto& key : decoder.feed(bytes)) {
            names.push_back(describe_key(key));
        }
    }
    if (expire) {
        for (const auto& key : decoder.expire()) {
            names.push_back(describe_key(key));
        }
    }
    return names;
}

using Names = std::vector<std::string>;

TEST(TuiKeys, DecodesFromByteStrings) {
    const std::pair<std::vector<std::string>, Names> cases[] = {
        {{"aZ1 "}, {"a", "Z", "1", " "}},
        {{"\t\r\n\x7f\x08"}, {"Tab", "Enter", "Enter", "Backspace", "Backspace"}},
        {{"\x13\x01\x1a"}, {"Ctrl+s", "Ctrl+a", "Ctrl+z"}},
        {{"\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F"}, {"Up", "Down", "Right", "Left", "Home", "End"}},
        {{"\x1bOA\x1bOP\x1b[15~\x1b[24~"}, {"Up", "F1", "F5", "F12"}},
        {{"\x1b[5~\x1b[6~\x1b[3~\x1b[2~\x1b[1~\x1b[4~"}, {"PageUp", "PageDown", "Delete", "Insert", "Home", "End"}},
        {{"\x1b[Z"}, {"BackTab"}},
        {{"\x1b[1;5A\x1b[1;2B\x1b[3;3~"}, {"Ctrl+Up", "Shift+Down", "Alt+Delete"}},
        {{"\x1bx\x1b\x7f"}, {"Alt+x", "Alt+Backspace"}},
        {{"é→日😀"}, {"é", "→", "日", "😀"}},
        // Split reads: a sequence and a character finished by the next read.
        {{"\x1b", "[A"}, {"Up"}},
        {{"\x1b[1;", "5C"}, {"Ctrl+Right"}},
        {{"\xe6\x97", "\xa5"}, {"日"}},
        // A lone ESC once the wait is over; two ESCs are two keys.
        {{"\x1b"}, {"Esc"}},
        {{"\x1b\x1b"}, {"Esc", "Esc"}},
        // Mouse (SGR and X10), focus and paste markers are dropped; pasted text arrives as keys.
        {{"\x1b[<0;10;5M\x1b[<0;10;5mq"}, {"q"}},
        {{"\x1b[M !!k"}, {"k"}},
        {{"\x1b[I\x1b[Ox"}, {"x"}},
        {{"\x1b[200~hi\x1b[201~"}, {"h", "i"}},
        {{"\x1b[<35;1", "0;5M", "j"}, {"j"}},
        // Bytes that are not UTF-8.
        {{"\xff" "a"}, {"\xEF\xBF\xBD", "a"}},
        {{"\xe6\x97"}, {"\xEF\xBF\xBD"}},
    };
    for (const auto& [reads, names] : cases) {
        EXPECT_EQ(decode(reads), names) << testing::PrintToString(reads);
    }
}

TEST(TuiKeys, UnfinishedSequencesWaitForTheirRest) {
    KeyDecoder decoder;
    EXPECT_TRUE(decoder.feed("\x1b").empty());
    EXPECT_TRUE(decoder.has_pending());
    EXPECT_TRUE(decoder.feed("[").empty());
    const auto keys = decoder.feed("B");
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], KeyEvent::key(KeyCode::Down));
    EXPECT_FALSE(decoder.has_pending());
    // An unfinished sequence that never ends is dropped, not read as keys.
    EXPECT_TRUE(decoder.feed("\x1b[12").empty());
    EXPECT_TRUE(decoder.expire().empty());
    EXPECT_EQ(decode({"\x1b[12"}, false), Names{});
}

}  // namespace
}  // namespace tolv::tui
