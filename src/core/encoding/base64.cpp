/*
 * Turns bytes into base64 text with `=` padding, and turns such text back into bytes, refusing
 * input that differs from the form the encoder writes. Both directions work on 24-bit groups,
 * three bytes against four characters, and share one alphabet, from which the decoding table is
 * computed at compile time.
 */
#include "core/encoding/base64.h"

#include <array>
#include <cstdint>

namespace tolv {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> decoding_table() {
    std::array<std::int8_t, 256> table{};
    // -1 marks a character outside the alphabet, `=` among them, so padding in a wrong place fails
    // the lookup in the decoder.
    table.fill(-1);
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}

constexpr auto kDecoding = decoding_table();

}  // namespace

std::string encode_base64(std::string_view bytes) {
    std::string text;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts to unsigned char keep a byte of 0x80 or more from sign-extending into the
        // higher bits of the group.
        const std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                                    static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                                    static_cast<unsigned char>(bytes[i + 2]);
        text += kAlphabet[group >> 18 & 63];
        text += kAlphabet[group >> 12 & 63];
        text += kAlphabet[group >> 6 & 63];
        text += kAlphabet[group & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One byte left over gives two characters and two `=`, two bytes give three and one `=`: "M"
    // becomes "TQ==" and "Ma" becomes "TWE=".
    if (rest > 0) {
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2) {
            group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        }
        text += kAlphabet[group >> 18 & 63];
        text += kAlphabet[group >> 12 & 63];
        text += rest == 2 ? kAlphabet[group >> 6 & 63] : '=';
        text += '=';
    }
    return text;
}

// Empty text gives an empty string, not `nullopt`; line breaks and spaces are refused.
std::optional<std::string> decode_base64_strict(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    }
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const std::size_t used = last ? 4 - padding : 4;
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            // Padding places add six zero bits each, so the group always fills 24 bits and the
            // shifts below hold.
            std::int8_t value = 0;
            if (j < used) {
                value = kDecoding[static_cast<unsigned char>(text[i + j])];
                if (value < 0) {
                    return std::nullopt;
                }
            }
            group = group << 6 | static_cast<std::uint32_t>(value);
        }
        // Bits that no output byte takes must be zero, so that each byte string has one encoding.
        if ((used == 3 && (group & 0xFF) != 0) || (used == 2 && (group & 0xFFFF) != 0)) {
            return std::nullopt;
        }
        bytes += static_cast<char>(group >> 16 & 0xFF);
        if (used >= 3) {
            bytes += static_cast<char>(group >> 8 & 0xFF);
        }
        if (used == 4) {
            bytes += static_cast<char>(group & 0xFF);
        }
    }
    return bytes;
}

}  // namespace tolv
