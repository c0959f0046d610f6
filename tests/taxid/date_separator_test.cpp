// Reading the short-date separator out of the regional settings.
#include "date_separator.h"

#include <gtest/gtest.h>

namespace {

// Patterns without a usable separator fall back to "/": no text between the fields, a single
// field, an empty pattern, a digit, or two characters as in "%d. %m. %Y". The composite fields
// count as what they stand for: %F is %Y-%m-%d and %D is %m/%d/%y.
TEST(DateSeparator, IsTheTextBetweenTheFirstTwoFieldsOfTheShortDate) {
    struct TCase {
        const char* pattern;
        const char* separator;
    };
    const TCase cases[] = {
        {"%d/%m/%Y", "/"},
        {"%m/%d/%y", "/"},
        {"%d.%m.%Y", "."},
        {"%Y-%m-%d", "-"},
        {"%F", "-"},
        {"%D", "/"},
        {"%d-%m-%Y", "-"},
        {"%Ey.%m.%d", "."},
        {"%-d/%-m/%Y", "/"},
        {"%d. %m. %Y", "/"},
        {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", "\xE5\xB9\xB4"},
        {"%d%m%Y", "/"},
        {"%d", "/"},
        {"", "/"},
        {"%d1%m", "/"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(nuvro::SeparatorOfDatePattern(c.pattern), c.separator) << c.pattern;
    }
}

// Length is counted in characters, not bytes: one complete three-byte UTF-8 sequence is kept,
// while "--" is two characters and gives "/".
TEST(DateSeparator, OnlyOneNonDigitCharacterIsTaken) {
    EXPECT_EQ(nuvro::SingleCharacterSeparator("."), ".");
    EXPECT_EQ(nuvro::SingleCharacterSeparator("\xE2\x80\x90"), "\xE2\x80\x90");
    EXPECT_EQ(nuvro::SingleCharacterSeparator(""), "/");
    EXPECT_EQ(nuvro::SingleCharacterSeparator("--"), "/");
    EXPECT_EQ(nuvro::SingleCharacterSeparator("7"), "/");
    EXPECT_EQ(nuvro::SingleCharacterSeparator("\xE2\x80"), "/"); // cut-off sequence
}

} // namespace
