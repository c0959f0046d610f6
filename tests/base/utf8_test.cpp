// The length of one UTF-8 character, on whole, cut and stray sequences.
#include "utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8CharacterLength, CountsOnlyCompleteCharacters) {
    const struct {
        const char* Text;
        std::size_t At;
        std::size_t Length;
    } cases[] = {
        {"a", 0, 1},
        {"\xC3\xA7x", 0, 2},
        {"x\xE2\x80\x90", 1, 3},
        {"\xF0\x9F\x98\x80", 0, 4},
        {"\xE2\x80", 0, 0}, // cut short
        {"\xC3"
         "A",
         0, 0},         // lead without its continuation
        {"\xA7", 0, 0}, // stray continuation
        {"\xFF", 0, 0}, // no lead at all
        {"a", 1, 0},    // past the end
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nuvro::Utf8CharacterLength(c.Text, c.At), c.Length) << c.Text << " at " << c.At;
    }
}

} // namespace
