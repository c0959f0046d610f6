/*
 * Turns bytes into base64 text and back, three bytes to four letters, through a 24-bit group. Both
 * directions share one alphabet: a letter's position in it is its 6-bit value.
 */
#include "base64.h"

namespace nuvro {

namespace {

constexpr std::string_view Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string text;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Unsigned first, or a byte from 0x80 up could sign-extend over its neighbours. "Man" is
        // 0x4D616E, split into 19, 22, 5, 46: "TWFu".
        const unsigned group = static_cast<unsigned char>(bytes[i]) << 16 |
                               static_cast<unsigned char>(bytes[i + 1]) << 8 |
                               static_cast<unsigned char>(bytes[i + 2]);
        text += Alphabet[group >> 18 & 63];
        text += Alphabet[group >> 12 & 63];
        text += Alphabet[group >> 6 & 63];
        text += Alphabet[group & 63];
    }
    // One or two bytes are left over, with zero bits filling the group: "M" gives 19 and 16, then
    // padding, "TQ==".
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) {
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        text += Alphabet[group >> 18 & 63];
        text += Alphabet[group >> 12 & 63];
        text += rest == 2 ? Alphabet[group >> 6 & 63] : '=';
        text += '=';
    }
    return text;
}

std::optional<std::string> Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        unsigned group = 0;
        int padding = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            unsigned value = 0;
            // Padding counts only in the last two places of the last group; elsewhere '=' fails
            // the alphabet lookup.
            if (c == '=' && i + 4 == text.size() && j >= 2) {
                ++padding;
            } else {
                const auto position = Alphabet.find(c);
                // A letter after padding is refused too, as in "TQ=A".
                if (position == std::string_view::npos || padding > 0) {
                    return std::nullopt;
                }
                value = static_cast<unsigned>(position);
            }
            group = group << 6 | value;
        }
        bytes += static_cast<char>(group >> 16 & 0xFF);
        // Each '=' stands for one byte fewer: "TQ==" yields one byte, "TWE=" two.
        if (padding < 2) {
            bytes += static_cast<char>(group >> 8 & 0xFF);
        }
        if (padding < 1) {
            bytes += static_cast<char>(group & 0xFF);
        }
    }
    return bytes;
}

} // namespace nuvro
