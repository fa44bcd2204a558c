// Key presses decoded from the bytes a terminal sends in raw mode. Mouse reports, focus changes and
// paste markers are read and dropped, so their bytes never turn into keys; a lone ESC is the Esc
// key only once nothing has followed it for a moment (an arrow key's bytes may arrive in two reads).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolv::tui {

enum class KeyCode {
    Char,
    Enter,
    Tab,
    BackTab,
    Backspace,
    Esc,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    Delete,
    F,  // a function key; its number in `function`
};

struct KeyModifiers {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;

    bool operator==(const KeyModifiers&) const = default;
};

struct KeyEvent {
    KeyCode code = KeyCode::Char;
    char32_t ch = 0;         // the character of a Char key (lower case for Ctrl+letter)
    std::uint8_t function = 0;
    KeyModifiers modifiers;

    bool operator==(const KeyEvent&) const = default;

    static KeyEvent key(KeyCode code, KeyModifiers modifiers = {}) { return {code, 0, 0, modifiers}; }
    static KeyEvent character(char32_t ch, KeyModifiers modifiers = {}) {
        return {KeyCode::Char, ch, 0, modifiers};
    }
    static KeyEvent ctrl(char32_t letter) { return {KeyCode::Char, letter, 0, {.ctrl = true}}; }
};

// How long an ESC waits for the rest of a sequence before it counts as the Esc key.
inline constexpr std::chrono::milliseconds kLoneEscapeWait{30};

class KeyDecoder {
public:
    // Takes the bytes of one read; returns the keys they complete, in order. Bytes of an unfinished
    // sequence are kept for the next read.
    std::vector<KeyEvent> feed(std::string_view bytes);
    // Called when no byte came for `kLoneEscapeWait`: a lone ESC becomes Esc, ESC and an unfinished
    // sequence are dropped, an unfinished UTF-8 character becomes U+FFFD.
    std::vector<KeyEvent> expire();
    bool has_pending() const { return !m_pending.empty(); }

private:
    std::string m_pending;
};

// A short name for tests and messages ("Ctrl+s", "Up", "F5", "a").
std::string describe_key(const KeyEvent& key);

}  // namespace tolv::tui
