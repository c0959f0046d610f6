// Reading the INI settings file.

#include "ini_settings.h"

#include <gtest/gtest.h>

namespace nuvro {
namespace {

TEST(IniSettings, QuotedAndPlainValuesSectionsAndComments) {
    const TIniSettings settings =
        TIniSettings::Parse("# comment\nSemGrupo = solto \n[General]\r\nA = \"x \\\"y\\\" \\\\z\" "
                            "\n; B=no\n[Outro]\nA=2\n");
    EXPECT_EQ(settings.Value("General", "SemGrupo"), "solto");
    EXPECT_EQ(settings.Value("general", "a"), "x \"y\" \\z");
    EXPECT_EQ(settings.Value("General", "B"), std::nullopt);
    EXPECT_EQ(settings.Value("Outro", "A"), "2");
}

} // namespace
} // namespace nuvro
