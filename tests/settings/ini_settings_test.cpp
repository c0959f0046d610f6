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

// Found by fuzzing: a key that begins with a byte order mark, written at the start of the
// file; lines that end in a bare carriage return, which the reader takes for line ends too.
TEST(IniSettings, WrittenSettingsReadBackWhateverTheFileHeld) {
    for (const std::string file : {
             "solta\n\xEF\xBB\xBF[Chave=valor\nDatabasePassword=velha\n[Fim]\n",
             "; nota\r\rDatabasePassword=velha\n\r\r;[Outro]\n",
         }) {
        TIniSettings settings = TIniSettings::Parse(file);
        settings.SetValue(GeneralSection, "DatabasePassword", "nova");
        EXPECT_EQ(TIniSettings::Parse(settings.Text()).Value(GeneralSection, "DatabasePassword"),
                  "nova")
            << settings.Text();
    }
}

} // namespace
} // namespace nuvro
