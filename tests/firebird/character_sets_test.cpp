// Decoding column bytes by the character set the column declares.

#include "character_sets.h"

#include <gtest/gtest.h>

namespace nuvro {
namespace {

TEST(CharacterSets, UndefinedBytesShowAsReplacement) {
    const auto win1252 = CharacterSetById(53);
    ASSERT_TRUE(win1252);
    EXPECT_EQ(DecodeToUtf8("a\x81"
                           "b\xE3",
                           *win1252),
              "a\xEF\xBF\xBD"
              "b\xC3\xA3");
    const auto utf8 = CharacterSetById(4);
    ASSERT_TRUE(utf8);
    EXPECT_EQ(DecodeToUtf8("\xC3", *utf8), "\xEF\xBF\xBD");
    // Found by fuzzing: the five- and six-byte forms of the first UTF-8 definition.
    const std::string replacement = "\xEF\xBF\xBD";
    EXPECT_EQ(DecodeToUtf8("\xFC\xB5\xB5\xB5\xB5\xB5"
                           "A",
                           *utf8),
              replacement + replacement + replacement + replacement + replacement + replacement +
                  "A");
    EXPECT_EQ(DecodeToUtf8("\xF8\x88\x80\x80\x80", *utf8),
              replacement + replacement + replacement + replacement + replacement);
    EXPECT_FALSE(CharacterSetById(19)); // NEXT: no decoder
}

} // namespace
} // namespace nuvro
