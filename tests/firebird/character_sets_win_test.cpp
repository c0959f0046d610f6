// Column bytes decoded by the Windows code page of their character set.
#include "character_sets.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowsCharacterSets, SingleByteColumnsAreDecodedByTheirCodePage) {
    const auto win1252 = nuvro::CharacterSetById(53);
    ASSERT_TRUE(win1252.has_value());
    EXPECT_EQ(win1252->FirebirdName, "WIN1252");
    EXPECT_EQ(nuvro::DecodeToUtf8("Padaria S\xE3o Jo\xE3o", *win1252),
              "Padaria S\xC3\xA3o Jo\xC3\xA3o");
    const auto utf8 = nuvro::CharacterSetById(4);
    ASSERT_TRUE(utf8.has_value());
    EXPECT_EQ(nuvro::DecodeToUtf8("Caf\xC3\xA9", *utf8), "Caf\xC3\xA9");
}

} // namespace
