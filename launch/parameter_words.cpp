/*
 * Walks the text from word to word, with start at a word's first character or npos when none is
 * left.
 */
#include "parameter_words.h"

namespace nuvro {

std::vector<std::string> SplitParameterText(std::string_view text) {
    constexpr std::string_view blanks = " \t";
    std::vector<std::string> words;
    std::size_t start = text.find_first_not_of(blanks);
    while (start != std::string_view::npos) {
        const std::size_t end = text.find_first_of(blanks, start);
        // For the last word end is npos, and substr stops at the end of the text.
        words.emplace_back(text.substr(start, end - start));
        start = end == std::string_view::npos ? end : text.find_first_not_of(blanks, end);
    }
    return words;
}

} // namespace nuvro
