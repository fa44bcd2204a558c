// Character-level operations on UTF-8 text and the one-line previews built on them.
#include "core/output/unicode_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utf8proc.h>

namespace tolv {

// `pos` must not lie past the end, since the bytes left are computed by subtraction. A failed
// decode still reports length 1, so a loop that adds `length` moves on by at least one byte.
// Callers must test `valid` and not the code: a genuine U+FFFD in the text decodes to the same
// code with `valid` true.
Utf8Step decode_utf8_at(std::string_view text, std::size_t pos) {
    utf8proc_int32_t code = 0;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos);
    const auto taken = utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(text.size() - pos), &code);
    if (taken <= 0 || code < 0) {
        return Utf8Step{kReplacementChar, 1, false};
    }
    return Utf8Step{static_cast<char32_t>(code), static_cast<std::size_t>(taken), true};
}

// Checks one sequence by byte ranges alone, without computing its code point. `pos` must be inside
// the text. `skip` is written only when the result is 0, and then holds how many bytes the
// ill-formed piece spans.
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos, std::size_t& skip) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // Some lead bytes narrow the range of the second byte: after E0 a lower one would be an
        // overlong form, and after ED a higher one would be a surrogate. F0 and F4 below do the
        // same for overlong forms and for codes above U+10FFFF.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        // A continuation byte without a lead, C0, C1 and F5-FF can begin no sequence.
        skip = 1;
        return 0;
    }
    std::size_t k = 1;
    while (k < length && pos + k < text.size()) {
        const auto next = static_cast<unsigned char>(text[pos + k]);
        // The narrowed range applies to the second byte only; later ones need just be continuation
        // bytes.
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
            break;
        }
        ++k;
    }
    if (k == length) {
        return length;
    }
    // The bytes that fitted so far are skipped together: E2 82 41 gives 2 and leaves the 41 to be
    // read as a character. A sequence cut off by the end of the text is handled the same way.
    skip = k;
    return 0;
}

// Finds a cut of at most `limit` bytes that does not split a well-formed character. With limit 4,
// "abc" followed by E2 82 AC and "d" is cut at 3, because byte 4 is a continuation byte and the
// search backs up to the E2.
std::size_t piece_cut(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return text.size();
    }
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    // If everything back to the start is continuation bytes there is no boundary to find. Cutting
    // at `limit` then keeps a caller that loops over pieces, as `TextOut` does, from getting an
    // empty piece forever.
    return cut == 0 ? limit : cut;
}

bool is_valid_utf8(std::string_view text) {
    // Transcripts are mostly ASCII: whole words of it are passed at once, and only the bytes at and
    // after a non-ASCII one are decoded.
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    for (std::size_t pos = 0; pos < text.size();) {
        if (text.size() - pos >= sizeof(std::uint64_t)) {
            std::uint64_t word = 0;
            // `memcpy` reads the word from an unaligned address without undefined behaviour, and
            // the mask is the same for all bytes, so byte order does not matter.
            std::memcpy(&word, text.data() + pos, sizeof word);
            if ((word & kHighBits) == 0) {
                pos += sizeof word;
                continue;
            }
        } else if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        // A word with a high bit set is not decoded as a whole: one character is taken, even an
        // ASCII one, and the word test is tried again from the new position.
        const auto step = decode_utf8_at(text, pos);
        if (!step.valid) {
            return false;
        }
        pos += step.length;
    }
    return true;
}

std::string lossy_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = decode_utf8_at(text, pos);
        if (step.valid) {
            out.append(text.substr(pos, step.length));
        } else {
            // Undecodable bytes are replaced one by one, so a sequence cut short to E2 82 yields
            // two replacements. The result can therefore outgrow the reserved size.
            out += kReplacementText;
        }
        pos += step.length;
    }
    return out;
}

// The branches choose the shortest form, and nothing checks that `code` is a valid scalar value;
// that is left to the caller. U+0399 takes the second branch: 0xC0 | 0x0E and 0x80 | 0x19 give CE
// 99.
void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool is_unicode_white_space(char32_t code) {
    switch (code) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            // The range ends before U+200B: the zero-width space is not white space here, so
            // trimming and splitting leave it in the text.
            return code >= 0x2000 && code <= 0x200A;
    }
}

namespace {

// Byte offset where the white space at the end of `text` begins. Read from the end: an ASCII byte is
// always a character of its own, so only a run of other bytes is decoded, forward from its start.
std::size_t trailing_white_space_start(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        const auto last = static_cast<unsigned char>(text[end - 1]);
        if (last < 0x80) {
            if (!is_unicode_white_space(last)) {
                return end;
            }
            --end;
            continue;
        }
        // Backs up to the start of the whole non-ASCII run, because a character boundary inside it
        // is known only by decoding forward.
        std::size_t start = end - 1;
        while (start > 0 && static_cast<unsigned char>(text[start - 1]) >= 0x80) {
            --start;
        }
        const std::string_view run = text.substr(0, end);
        std::size_t kept = start;
        for (std::size_t pos = start; pos < end;) {
            const auto step = decode_utf8_at(run, pos);
            pos += step.length;
            // An undecodable byte counts as text, so `kept` ends up just past the last thing in
            // the run that must stay.
            if (!step.valid || !is_unicode_white_space(step.code)) {
                kept = pos;
            }
        }
        // For C3 A9 C2 A0 and a blank, the blank is dropped first, then the run decodes to a
        // letter ending at 2 and a no-break space, so 2 is returned. If the whole run is white,
        // the search goes on to its left.
        if (kept > start) {
            return kept;
        }
        end = start;
    }
    return 0;
}

}  // namespace

std::string_view trim_start_white_space(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const auto step = decode_utf8_at(text, start);
        if (!step.valid || !is_unicode_white_space(step.code)) {
            break;
        }
        start += step.length;
    }
    return text.substr(start);
}

// The front is trimmed first, so the offset found from the end refers to `rest`. Text that is all
// white space is already empty by then. The result is a view into `text` and lives no longer than
// its buffer.
std::string_view trim_white_space(std::string_view text) {
    const auto rest = trim_start_white_space(text);
    return rest.substr(0, trailing_white_space_start(rest));
}

bool is_blank(std::string_view text) {
    return trim_white_space(text).empty();
}

// Missing and blank text both become nullopt, so a value that is present is never empty. It is a
// copy, unlike the view that `trim_white_space` returns.
std::optional<std::string> trimmed_nonblank(std::optional<std::string_view> text) {
    if (!text) {
        return std::nullopt;
    }
    const std::string_view trimmed = trim_white_space(*text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

// A piece is closed by the first white character after it, so runs of white space, leading or
// trailing ones included, produce no empty pieces. Undecodable bytes belong to the piece around
// them.
std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t piece_start = 0;
    bool in_piece = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto step = decode_utf8_at(text, pos);
        const bool white = step.valid && is_unicode_white_space(step.code);
        if (white && in_piece) {
            pieces.push_back(text.substr(piece_start, pos - piece_start));
            in_piece = false;
        } else if (!white && !in_piece) {
            piece_start = pos;
            in_piece = true;
        }
        pos += step.length;
    }
    // A piece that reaches the end has no white space after it to close it in the loop.
    if (in_piece) {
        pieces.push_back(text.substr(piece_start));
    }
    return pieces;
}

namespace {

// The length `decode_utf8_at` gives the character at `pos`, told by its bytes alone: titles and
// prompts are counted for every session a listing previews.
std::size_t char_length_at(std::string_view text, std::size_t pos) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
        return 1;
    }
    std::size_t skip = 0;
    const std::size_t length = utf8_sequence_length(text, pos, skip);
    // An ill-formed byte is stepped over alone, as the decoder does.
    return length != 0 ? length : 1;
}

}  // namespace

// The loop header adds one for the character stepped over at the bottom, while the inner loop adds
// its eight itself. For eight ASCII letters and a two-byte one the count goes from 8 to 9.
std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) {
        // Runs of ASCII go eight bytes at a time: an editor shows the count of a long text on every frame.
        while (pos + 8 <= text.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + pos, sizeof word);
            if ((word & 0x8080808080808080ULL) != 0) {
                break;
            }
            pos += 8;
            count += 8;
        }
        // The inner loop can land exactly on the end; going on would read past the text and count
        // one character too many.
        if (pos == text.size()) {
            return count;
        }
        pos += char_length_at(text, pos);
    }
    return count;
}

// Counts as `char_count` does, so an ill-formed byte uses up one of the `n`. A text with fewer
// characters comes back whole, as a view into the same bytes.
std::string_view first_chars(std::string_view text, std::size_t n) {
    std::size_t pos = 0;
    for (std::size_t taken = 0; taken < n && pos < text.size(); ++taken) {
        pos += char_length_at(text, pos);
    }
    return text.substr(0, pos);
}

// The result is in bytes and may fall inside a character; `GraphemeCursor::next` rounds it down to
// whole characters for that reason.
std::size_t common_prefix_size(std::string_view a, std::string_view b) {
    const std::size_t size = std::min(a.size(), b.size());
    // Compared a block at a time, the bytes only within the block that differs: the texts are mostly alike.
    constexpr std::size_t kBlock = 64 * 1024;
    for (std::size_t alike = 0; alike < size; alike += kBlock) {
        const std::size_t length = std::min(kBlock, size - alike);
        // `memcmp` tells that a block differs but not where, so the position is searched for
        // within this block only.
        if (std::memcmp(a.data() + alike, b.data() + alike, length) != 0) {
            const auto from = a.begin() + static_cast<std::ptrdiff_t>(alike);
            const auto differs = std::mismatch(from, from + static_cast<std::ptrdiff_t>(length),
                                               b.begin() + static_cast<std::ptrdiff_t>(alike))
                                     .first;
            return alike + static_cast<std::size_t>(differs - from);
        }
    }
    return size;
}

namespace {

// The unconditional upper-case mappings to more than one character (SpecialCasing.txt).
struct MultiUpper {
    char32_t from;
    // Mappings to two characters leave the last element zero, which `to_upper_full` skips.
    char32_t to[3];
};

constexpr MultiUpper kMultiUpper[] = {
    {0x00DF, {0x0053, 0x0053}},         {0x0149, {0x02BC, 0x004E}},         {0x01F0, {0x004A, 0x030C}},
    {0x0390, {0x0399, 0x0308, 0x0301}}, {0x03B0, {0x03A5, 0x0308, 0x0301}}, {0x0587, {0x0535, 0x0552}},
    {0x1E96, {0x0048, 0x0331}},         {0x1E97, {0x0054, 0x0308}},         {0x1E98, {0x0057, 0x030A}},
    {0x1E99, {0x0059, 0x030A}},         {0x1E9A, {0x0041, 0x02BE}},         {0x1F50, {0x03A5, 0x0313}},
    {0x1F52, {0x03A5, 0x0313, 0x0300}}, {0x1F54, {0x03A5, 0x0313, 0x0301}}, {0x1F56, {0x03A5, 0x0313, 0x0342}},
    {0x1FB2, {0x1FBA, 0x0399}},         {0x1FB3, {0x0391, 0x0399}},         {0x1FB4, {0x0386, 0x0399}},
    {0x1FB6, {0x0391, 0x0342}},         {0x1FB7, {0x0391, 0x0342, 0x0399}}, {0x1FBC, {0x0391, 0x0399}},
    {0x1FC2, {0x1FCA, 0x0399}},         {0x1FC3, {0x0397, 0x0399}},         {0x1FC4, {0x0389, 0x0399}},
    {0x1FC6, {0x0397, 0x0342}},         {0x1FC7, {0x0397, 0x0342, 0x0399}}, {0x1FCC, {0x0397, 0x0399}},
    {0x1FD2, {0x0399, 0x0308, 0x0300}}, {0x1FD3, {0x0399, 0x0308, 0x0301}}, {0x1FD6, {0x0399, 0x0342}},
    {0x1FD7, {0x0399, 0x0308, 0x0342}}, {0x1FE2, {0x03A5, 0x0308, 0x0300}}, {0x1FE3, {0x03A5, 0x0308, 0x0301}},
    {0x1FE4, {0x03A1, 0x0313}},         {0x1FE6, {0x03A5, 0x0342}},         {0x1FE7, {0x03A5, 0x0308, 0x0342}},
    {0x1FF2, {0x1FFA, 0x0399}},         {0x1FF3, {0x03A9, 0x0399}},         {0x1FF4, {0x038F, 0x0399}},
    {0x1FF6, {0x03A9, 0x0342}},         {0x1FF7, {0x03A9, 0x0342, 0x0399}}, {0x1FFC, {0x03A9, 0x0399}},
    {0xFB00, {0x0046, 0x0046}},         {0xFB01, {0x0046, 0x0049}},         {0xFB02, {0x0046, 0x004C}},
    {0xFB03, {0x0046, 0x0046, 0x0049}}, {0xFB04, {0x0046, 0x0046, 0x004C}}, {0xFB05, {0x0053, 0x0054}},
    {0xFB06, {0x0053, 0x0054}},         {0xFB13, {0x0544, 0x0546}},         {0xFB14, {0x0544, 0x0535}},
    {0xFB15, {0x0544, 0x053B}},         {0xFB16, {0x054E, 0x0546}},         {0xFB17, {0x0544, 0x053D}},
};

// The Greek letters with a prefixed iota (U+1F80..U+1FAF): the capital with its breathing and accent,
// then a capital iota.
bool append_iota_upper(std::string& out, char32_t code) {
    // Nothing is written to `out` when this returns false, so the caller can go on to the other
    // mappings.
    if (code < 0x1F80 || code > 0x1FAF) {
        return false;
    }
    const char32_t row = (code - 0x1F80) / 16;  // 0: alpha, 1: eta, 2: omega
    static constexpr char32_t kCapitalBase[] = {0x1F08, 0x1F28, 0x1F68};
    // The low three bits carry the breathing and accent. Dropping bit 3 makes the small and the
    // capital form agree: U+1F94 and U+1F9C both give U+1F2C, then the iota.
    append_utf8(out, kCapitalBase[row] + (code & 0x7));
    append_utf8(out, 0x0399);
    return true;
}

}  // namespace

// Three mappings are tried in order: the computed iota forms, the table, then the one-to-one
// mapping. The first two must come before the last, which can return only a single character:
// U+00DF becomes "SS" through the table.
std::string to_upper_full(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const auto step = decode_utf8_at(text, pos);
        if (!step.valid) {
            // An undecodable byte is copied as it is, so invalid input stays invalid instead of
            // turning into U+FFFD.
            out += text[pos];
            pos += 1;
            continue;
        }
        pos += step.length;
        bool mapped = append_iota_upper(out, step.code);
        for (const auto& multi : kMultiUpper) {
            // Once a character is mapped the remaining entries are passed over, so it is written
            // only once.
            if (mapped || multi.from != step.code) {
                continue;
            }
            for (const char32_t code : multi.to) {
                if (code != 0) {
                    append_utf8(out, code);
                }
            }
            mapped = true;
        }
        if (!mapped) {
            // `utf8proc_toupper` returns a character without an upper case unchanged, so digits
            // and punctuation pass through here.
            append_utf8(out, static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(step.code))));
        }
    }
    return out;
}

std::string one_line_truncate(std::string_view text, std::size_t limit) {
    std::string one_line(text);
    // Only line feeds are turned into blanks, one for one, and before trimming, so that those at
    // the ends are removed with the other white space.
    std::replace(one_line.begin(), one_line.end(), '\n', ' ');
    const std::string_view trimmed = trim_white_space(one_line);
    if (char_count(trimmed) <= limit) {
        // `trimmed` points into the local `one_line`, so the result has to be copied out before
        // returning.
        return std::string(trimmed);
    }
    // `limit` decides whether to cut; the dots come on top of the `limit - 1` characters kept, so
    // "abcdefgh" with limit 5 gives "abcd...". The test for 0 keeps the subtraction from wrapping
    // to a huge count, which would keep the whole text.
    return std::string(first_chars(trimmed, limit == 0 ? 0 : limit - 1)) + "...";
}

}  // namespace tolv
