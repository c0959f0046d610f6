#pragma once
// The characters of UTF-8 text.

#include <cstddef>
#include <string_view>

namespace nuvro {

// Bytes of the complete UTF-8 character that starts at text[at]: its lead byte and as many
// continuation bytes as the lead announces. 0 when none starts there: at is past the end, the
// byte is a continuation or no lead at all, or the sequence is cut short.
std::size_t Utf8CharacterLength(std::string_view text, std::size_t at = 0);

} // namespace nuvro
