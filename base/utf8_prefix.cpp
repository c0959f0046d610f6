/*
 * Steps over whole characters from the start, then returns a view into the caller's text.
 */
#include "utf8_prefix.h"

#include "utf8.h"

namespace nuvro {

std::string_view Utf8Prefix(std::string_view text, std::size_t maxCharacters) {
    std::size_t end = 0;
    for (std::size_t characters = 0; end < text.size() && characters < maxCharacters;
         ++characters) {
        const std::size_t length = Utf8CharacterLength(text, end);
        // Without the 1, an invalid byte would hold end still.
        end += length != 0 ? length : 1;
    }
    return text.substr(0, end);
}

} // namespace nuvro
