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
    EXPECT_FALSE(CharacterSetById(19)); // NEXT: no decoder
}

} // namespace
} // namespace nuvro
