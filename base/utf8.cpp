/*
 * Reads a character's length from the high bits of its lead byte, then checks that the
 * continuation bytes follow.
 */
#include "utf8.h"

namespace nuvro {

namespace {

// Bytes in the sequence that lead introduces, or 0 when lead cannot start one.
std::size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    // The lead 0xC3 of "ã" masks to 0xC0, hence two bytes.
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        return 4;
    }
    return 0;
}

bool IsContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

std::size_t Utf8CharacterLength(std::string_view text, std::size_t at) {
    if (at >= text.size()) {
        return 0;
    }
    const std::size_t length = SequenceLength(static_cast<unsigned char>(text[at]));
    // at is below the size here, so the subtraction cannot wrap. A three-byte lead with one byte
    // after it has 2 left and gives 0.
    if (length == 0 || text.size() - at < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (!IsContinuation(text[at + i])) {
            return 0;
        }
    }
    return length;
}

} // namespace nuvro
