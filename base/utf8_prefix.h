#pragma once
// The head of a UTF-8 text, cut between characters.

#include <cstddef>
#include <string_view>

namespace nuvro {

// The first maxCharacters characters of text, or all of it when it has no more. A byte that
// starts no valid character counts as one character, so no character is ever cut in half.
std::string_view Utf8Prefix(std::string_view text, std::size_t maxCharacters);

} // namespace nuvro
