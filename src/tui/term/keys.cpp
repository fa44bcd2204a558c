/*
 * Turns raw terminal bytes into key events, keeping whatever is not yet decidable in the decoder's
 * pending buffer. Both public entry points run the same loop, which takes one step at a time from
 * the front of the buffer: escape sequences go to the sequence parsers, everything else to the
 * plain-character path. A step that consumes nothing ends the loop and leaves its bytes for the
 * next read. The `final` flag, set only on expiry, makes the parsers settle an unfinished start
 * instead of waiting.
 */
#include "tui/term/keys.h"

#include "core/output/unicode_text.h"

namespace tolv::tui {
namespace {

constexpr char kEsc = '\x1b';

// One step of decoding: how many bytes were read and the key they make (none: bytes dropped).
// `consumed` 0 means the bytes so far are the start of a longer sequence.
struct Step {
    std::size_t consumed = 0;
    std::optional<KeyEvent> key;
};

// Code 6 gives bits 5, so Shift and Ctrl. Codes 0 and 1 mean no modifier, and bits above the third
// are ignored.
KeyModifiers modifiers_of(int code) {
    // xterm's modifier parameter: 1 + (shift | alt << 1 | ctrl << 2).
    const int bits = code > 1 ? code - 1 : 0;
    return KeyModifiers{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
}

// Shared by the "ESC [" and "ESC O" forms, which end in the same letters. P to S are F1 to F4: 'R'
// - 'P' + 1 is 3.
std::optional<KeyEvent> letter_key(char final_byte, KeyModifiers modifiers) {
    switch (final_byte) {
        case 'A':
            return KeyEvent::key(KeyCode::Up, modifiers);
        case 'B':
            return KeyEvent::key(KeyCode::Down, modifiers);
        case 'C':
            return KeyEvent::key(KeyCode::Right, modifiers);
        case 'D':
            return KeyEvent::key(KeyCode::Left, modifiers);
        case 'H':
            return KeyEvent::key(KeyCode::Home, modifiers);
        case 'F':
            return KeyEvent::key(KeyCode::End, modifiers);
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return KeyEvent{KeyCode::F, 0, static_cast<std::uint8_t>(final_byte - 'P' + 1), modifiers};
        default:
            return std::nullopt;
    }
}

std::optional<KeyEvent> tilde_key(int number, KeyModifiers modifiers) {
    switch (number) {
        case 1:
        case 7:
            return KeyEvent::key(KeyCode::Home, modifiers);
        case 2:
            return KeyEvent::key(KeyCode::Insert, modifiers);
        case 3:
            return KeyEvent::key(KeyCode::Delete, modifiers);
        case 4:
        case 8:
            return KeyEvent::key(KeyCode::End, modifiers);
        case 5:
            return KeyEvent::key(KeyCode::PageUp, modifiers);
        case 6:
            return KeyEvent::key(KeyCode::PageDown, modifiers);
        default:
            break;
    }
    // F1..F12 in the numbering of the VT220 function keys (gaps at 16 and 22).
    static constexpr int kFunctionNumbers[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    // The position gives the key, not the number itself: 17 stands at index 5, so it is F6.
    for (std::size_t i = 0; i < std::size(kFunctionNumbers); ++i) {
        if (kFunctionNumbers[i] == number) {
            return KeyEvent{KeyCode::F, 0, static_cast<std::uint8_t>(i + 1), modifiers};
        }
    }
    return std::nullopt;  // paste markers (200, 201) and unknown keys
}

std::vector<int> numbers_of(std::string_view params) {
    // Starting with one zero means callers can read numbers[0] even when there are no parameters.
    // An omitted number stays 0: ";5" gives 0 and 5.
    std::vector<int> numbers{0};
    for (char c : params) {
        if (c == ';') {
            numbers.push_back(0);
        } else if (c >= '0' && c <= '9' && numbers.back() < 100000) {
            // The bound is tested before the multiplication, so a value stops growing at 999999 at
            // most and a long run of digits cannot overflow the int.
            numbers.back() = numbers.back() * 10 + (c - '0');
        }
    }
    return numbers;
}

// After "ESC [".
Step control_sequence(std::string_view s) {
    const std::size_t start = 2;
    if (s.size() <= start) {
        return {};
    }
    // X10 mouse report: three raw bytes follow the "M".
    if (s[start] == 'M') {
        // Six bytes in all. This has to come before the general scan, which would end the sequence
        // at the "M" and leave the three raw bytes to be decoded as keys.
        return s.size() >= start + 4 ? Step{start + 4, std::nullopt} : Step{};
    }
    std::size_t i = start;
    while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 && static_cast<unsigned char>(s[i]) <= 0x3F) {
        ++i;
    }
    if (i == s.size()) {
        return {};
    }
    const auto final_byte = static_cast<unsigned char>(s[i]);
    if (final_byte < 0x40 || final_byte > 0x7E) {
        // Consumes up to but not including the odd byte: in "ESC [ 1 ESC [ A" the first three
        // bytes go and the rest still decodes as Up.
        return {i, std::nullopt};  // broken off: drop what came, decode the byte on its own
    }
    const std::string_view params = s.substr(start, i - start);
    const Step dropped{i + 1, std::nullopt};
    // SGR mouse ("<"), and other private sequences.
    if (!params.empty() && (params[0] == '<' || params[0] == '?' || params[0] == '>' || params[0] == '=')) {
        // The number parser skips these marks, so without this return a private reply ending in
        // "R" would come out as F3.
        return dropped;
    }
    const std::vector<int> numbers = numbers_of(params);
    // The second parameter carries the modifiers: "ESC [ 1 ; 5 C" is Ctrl+Right.
    const KeyModifiers modifiers = numbers.size() > 1 ? modifiers_of(numbers[1]) : KeyModifiers{};
    if (final_byte == '~') {
        return {i + 1, tilde_key(numbers[0], modifiers)};
    }
    if (final_byte == 'Z') {
        return {i + 1, KeyEvent::key(KeyCode::BackTab, KeyModifiers{.shift = true})};
    }
    // Focus in and out ("I", "O") and everything else unknown is dropped.
    return {i + 1, letter_key(static_cast<char>(final_byte), modifiers)};
}

// A byte below 0x80 that is not ESC.
KeyEvent ascii_key(unsigned char byte) {
    switch (byte) {
        case 0x09:
            return KeyEvent::key(KeyCode::Tab);
        case 0x0A:
        case 0x0D:
            return KeyEvent::key(KeyCode::Enter);
        case 0x08:
        case 0x7F:
            return KeyEvent::key(KeyCode::Backspace);
        case 0x00:
            return KeyEvent::ctrl(U' ');
        default:
            break;
    }
    if (byte >= 0x01 && byte <= 0x1A) {
        // 0x13 becomes 'a' + 18, which is Ctrl+s.
        return KeyEvent::ctrl(static_cast<char32_t>('a' + byte - 1));
    }
    if (byte >= 0x1C && byte <= 0x1F) {
        return KeyEvent::ctrl(static_cast<char32_t>('4' + byte - 0x1C));
    }
    return KeyEvent::character(byte);
}

// The length a UTF-8 lead byte announces; 0 for a byte that cannot start a character.
std::size_t utf8_length(unsigned char lead) {
    // 0xC0 and 0xC1 are left out because they could only begin overlong encodings; above 0xF4 the
    // code points would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

Step plain_key(std::string_view s, bool final) {
    const auto byte = static_cast<unsigned char>(s[0]);
    if (byte < 0x80) {
        return {1, ascii_key(byte)};
    }
    const std::size_t length = utf8_length(byte);
    // An invalid lead byte has length 0, so it never waits for more input.
    if (length > s.size() && !final) {
        // Wait for the rest only while what came so far can still be its start.
        bool continuing = true;
        for (std::size_t i = 1; i < s.size(); ++i) {
            continuing = continuing && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
        }
        if (continuing) {
            return {};
        }
    }
    const Utf8Step step = decode_utf8_at(s, 0);
    if (!step.valid && length > s.size()) {
        return {s.size(), KeyEvent::character(U'\uFFFD')};
    }
    return {step.length, KeyEvent::character(step.valid ? step.code : U'\uFFFD')};
}

// `s` must not be empty; the loop in `decode` ensures it.
Step decode_one(std::string_view s, bool final) {
    if (s[0] != kEsc) {
        return plain_key(s, final);
    }
    if (s.size() == 1) {
        return final ? Step{1, KeyEvent::key(KeyCode::Esc)} : Step{};
    }
    if (s[1] == '[') {
        Step step = control_sequence(s);
        // On expiry the whole unfinished sequence is used up without a key, so its parameter bytes
        // are not taken for typed text.
        return step.consumed == 0 && final ? Step{s.size(), std::nullopt} : step;
    }
    if (s[1] == 'O') {
        if (s.size() < 3) {
            return final ? Step{2, std::nullopt} : Step{};
        }
        return {3, letter_key(s[2], {})};
    }
    if (s[1] == kEsc) {
        // Only the first ESC is consumed, since the second may open a sequence of its own: "ESC
        // ESC [ A" gives Esc, then Up.
        return {1, KeyEvent::key(KeyCode::Esc)};
    }
    // ESC before a key: the key with Alt.
    Step rest = plain_key(s.substr(1), final);
    if (rest.consumed == 0) {
        // The ESC stays pending along with the partial character, so Alt is not lost when the
        // remaining bytes arrive.
        return {};
    }
    if (rest.key) {
        rest.key->modifiers.alt = true;
    }
    return {rest.consumed + 1, rest.key};
}

std::vector<KeyEvent> decode(std::string& pending, bool final) {
    std::vector<KeyEvent> keys;
    std::size_t pos = 0;
    while (pos < pending.size()) {
        const Step step = decode_one(std::string_view(pending).substr(pos), final);
        // Without this break an unfinished sequence would loop for ever.
        if (step.consumed == 0) {
            break;
        }
        if (step.key) {
            keys.push_back(*step.key);
        }
        pos += step.consumed;
    }
    // Erased once, after the loop, because each step looks at a view into this string.
    pending.erase(0, pos);
    return keys;
}

}  // namespace

// Appending before decoding lets a split sequence be parsed again from its start: ESC in one read
// and "[A" in the next give Up.
std::vector<KeyEvent> KeyDecoder::feed(std::string_view bytes) {
    m_pending.append(bytes);
    return decode(m_pending, false);
}

std::vector<KeyEvent> KeyDecoder::expire() {
    return decode(m_pending, true);
}

std::string describe_key(const KeyEvent& key) {
    std::string text;
    if (key.modifiers.ctrl) {
        text += "Ctrl+";
    }
    if (key.modifiers.alt) {
        text += "Alt+";
    }
    // BackTab already implies Shift, which its event carries as a modifier.
    if (key.modifiers.shift && key.code != KeyCode::BackTab) {
        text += "Shift+";
    }
    // Indexed by the value of KeyCode, so the order must match the enum; the empty first entry
    // stands for Char.
    static constexpr std::string_view kNames[] = {"",     "Enter", "Tab",  "BackTab", "Backspace", "Esc",
                                                  "Up",   "Down",  "Left", "Right",   "Home",      "End",
                                                  "PageUp", "PageDown", "Insert", "Delete", "F"};
    if (key.code == KeyCode::Char) {
        append_utf8(text, key.ch);
    } else {
        text += kNames[static_cast<std::size_t>(key.code)];
        if (key.code == KeyCode::F) {
            text += std::to_string(key.function);
        }
    }
    return text;
}

}  // namespace tolv::tui
