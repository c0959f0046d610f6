// Laying a value into the two display masks: the worked results for every value length.
#include "tax_id.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

// One value length with the text expected from each mask.
struct TMaskCase {
    std::size_t length; // of the value, taken from "12345678901234567890"
    const char* cpf;
    const char* cnpj;
};

// Digits fill positions from the left, unfilled positions show as blanks and the punctuation
// stays. Digits beyond the mask are appended: the CPF mask has 11 positions, so length 12 gives
// "123.456.789-01" followed by "2". Length 0 gives an empty text, not a blank mask.
constexpr TMaskCase MaskCases[] = {
    {0, "", ""},
    {1, "1  .   .   -  ", "1 .   .   /    -  "},
    {5, "123.45 .   -  ", "12.345.   /    -  "},
    {10, "123.456.789-0 ", "12.345.678/90  -  "},
    {11, "123.456.789-01", "12.345.678/901 -  "},
    {12, "123.456.789-012", "12.345.678/9012-  "},
    {13, "123.456.789-0123", "12.345.678/9012-3 "},
    {14, "123.456.789-01234", "12.345.678/9012-34"},
    {15, "123.456.789-012345", "12.345.678/9012-345"},
    {20, "123.456.789-01234567890", "12.345.678/9012-34567890"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TMaskCase; without it a failure would print the parameter's raw bytes.
void PrintTo(const TMaskCase& c, std::ostream* out) {
    *out << "value length " << c.length;
}

class EditMask : public testing::TestWithParam<TMaskCase> {};

TEST_P(EditMask, LaysEveryValueLengthIntoBothMasks) {
    const TMaskCase& c = GetParam();
    const std::string value = std::string("12345678901234567890").substr(0, c.length);
    EXPECT_EQ(nuvro::ApplyEditMask(nuvro::CpfMask, value, "/"), c.cpf);
    EXPECT_EQ(nuvro::ApplyEditMask(nuvro::CnpjMask, value, "/"), c.cnpj);
}

INSTANTIATE_TEST_SUITE_P(WorkedResults, EditMask, testing::ValuesIn(MaskCases),
                         [](const auto& testInfo) {
                             // Test names must be unique within the suite, so two cases may not
                             // share a length.
                             return "Length" + std::to_string(testInfo.param.length);
                         });

// The CPF mask has no slash, so "." changes nothing there. In the last case the slash turns into
// "-" while the mask's own hyphen stays.
TEST(EditMask, OnlyTheSlashFollowsTheDateSeparator) {
    EXPECT_EQ(nuvro::ApplyEditMask(nuvro::CnpjMask, "12345678901234", "."), "12.345.678.9012-34");
    EXPECT_EQ(nuvro::ApplyEditMask(nuvro::CnpjMask, "12345678901234", "-"), "12.345.678-9012-34");
    EXPECT_EQ(nuvro::ApplyEditMask(nuvro::CpfMask, "12345678901", "."), "123.456.789-01");
    EXPECT_EQ(nuvro::ApplyEditMask(nuvro::CnpjMask, "1", "-"), "1 .   .   -    -  ");
}

TEST(EditMask, EmptyMaskGivesTheValueUnchanged) {
    EXPECT_EQ(nuvro::ApplyEditMask("", "12 3", "/"), "12 3");
}

// Positions are not limited to digits: letters are laid in as they come.
TEST(EditMask, AnyCharacterFillsAPosition) {
    EXPECT_EQ(nuvro::ApplyEditMask(nuvro::CpfMask, "ab", "/"), "ab .   .   -  ");
    // A character of several UTF-8 bytes takes one position, and is never split.
    EXPECT_EQ(nuvro::ApplyEditMask(nuvro::CpfMask,
                                   "\xC3\xA7"
                                   "12",
                                   "/"),
              "\xC3\xA7"
              "12.   .   -  ");
}

// The three bytes replace the one slash, and the digits after it keep their places.
TEST(EditMask, MultiByteDateSeparatorTakesOnePlace) {
    EXPECT_EQ(nuvro::ApplyEditMask(nuvro::CnpjMask, "12345678901234", "\xE2\x80\x90"),
              "12.345.678\xE2\x80\x90"
              "9012-34");
}

} // namespace
