// Digits of a text, and the CPF or CNPJ display form of an identifier.
#include "tax_id.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

TEST(DigitsOnly, KeepsTheAsciiDigitsInOrder) {
    EXPECT_EQ(nuvro::DigitsOnly("a1b2c3"), "123");
    EXPECT_EQ(nuvro::DigitsOnly(""), "");
    EXPECT_EQ(nuvro::DigitsOnly("abc"), "");
    EXPECT_EQ(nuvro::DigitsOnly("12.345.678/0001-95"), "12345678000195");
}

// Each byte of these UTF-8 sequences is 0x80 or above, so a test of single bytes against '0' to
// '9' finds no digit in them.
TEST(DigitsOnly, NoOtherScriptCountsAsADigit) {
    EXPECT_EQ(nuvro::DigitsOnly("\xC2\xB2"), "");     // superscript two
    EXPECT_EQ(nuvro::DigitsOnly("\xD9\xA3"), "");     // Arabic-Indic three
    EXPECT_EQ(nuvro::DigitsOnly("\xEF\xBC\x95"), ""); // fullwidth five
    // The length of 3 keeps the NUL inside the text from ending it, and the split literal keeps
    // the 2 from being read as part of the octal escape.
    EXPECT_EQ(nuvro::DigitsOnly(std::string("1\0"
                                            "2",
                                            3)),
              "12");
}

struct TFormatCase {
    const char* identifier;
    // Empty lets the digit count choose: up to 11 digits make a CPF, more make a CNPJ. F or P
    // forces a CPF and J a CNPJ, in either case; any other text gives an empty result.
    const char* kind;
    const char* expected;
};

// Digits fill the mask from the left, spaces stand for the missing ones, and surplus digits follow
// the mask. So " ab1-2.3 " leaves 123 and gives "123.   .   -  ", while 14 digits forced to F fill
// the CPF mask with 11 and append 234.
constexpr TFormatCase FormatCases[] = {
    {"123.456.789-01", "", "123.456.789-01"},
    {"12.345.678/9012-34", "", "12.345.678/9012-34"},
    {"12345678901/", "", "123.456.789-01"},
    {" ab1-2.3 ", "", "123.   .   -  "},
    {"000", "", "000.   .   -  "},
    {"00000000000", "", ""},
    {"000.000.000-00", "", ""},
    {"00000000000000", "", ""},
    {"00.000.000/0000-00", "", ""},
    {"000000000000", "", "00.000.000/0000-  "},
    {"0000000000000", "", "00.000.000/0000-0 "},
    {"", "", ""},
    {"abc", "", ""},
    {"00000000000", "F", ""},
    {"00.000.000/0000-00", "J", ""},
    {"12345678901", "F", "123.456.789-01"},
    {"12345678901", "f", "123.456.789-01"},
    {"12345678901", "P", "123.456.789-01"},
    {"12345678901", "p", "123.456.789-01"},
    {"12345678901", "J", "12.345.678/901 -  "},
    {"12345678901", "j", "12.345.678/901 -  "},
    {"12345", "J", "12.345.   /    -  "},
    {"12345678901234", "F", "123.456.789-01234"},
    {"12345678901234", "J", "12.345.678/9012-34"},
    {"12345678901", "X", ""},
    {"12345678901", "FJ", ""},
    {"12345678901", " F", ""},
    {"12345678901", "\xC3\xA9", ""}, // an accented letter is not turned to upper case
    {"123456789012", "", "12.345.678/9012-  "},
    {"1234567890123", "", "12.345.678/9012-3 "},
    {"123456789012345", "", "12.345.678/9012-345"},
    {"123456789012345678901", "", "12.345.678/9012-345678901"},
    {"1", "", "1  .   .   -  "},
    {"1234567890", "", "123.456.789-0 "},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TFormatCase; a failing row is then named by its texts.
void PrintTo(const TFormatCase& c, std::ostream* out) {
    *out << "identifier \"" << c.identifier << "\", kind \"" << c.kind << "\"";
}

class FormatTaxId : public testing::TestWithParam<TFormatCase> {};

TEST_P(FormatTaxId, GivesTheDisplayForm) {
    const TFormatCase& c = GetParam();
    // The separator is passed in, so the expected texts hold under any regional setting.
    EXPECT_EQ(nuvro::FormatTaxId(c.identifier, c.kind, "/"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(WorkedResults, FormatTaxId, testing::ValuesIn(FormatCases));

TEST(FormatTaxIdSeparator, ShowsTheRegionalSeparatorInACnpjOnly) {
    struct TCase {
        const char* separator;
        const char* cnpj;
    };
    for (const TCase& c : {TCase{"/", "12.345.678/9012-34"}, TCase{".", "12.345.678.9012-34"},
                           TCase{"-", "12.345.678-9012-34"}}) {
        // Only the character between the eighth and ninth digits varies; a CPF has no such place,
        // and all zeros stay blank with each separator.
        EXPECT_EQ(nuvro::FormatTaxId("12345678901234", "", c.separator), c.cnpj);
        EXPECT_EQ(nuvro::FormatTaxId("123.456.789-01", "", c.separator), "123.456.789-01");
        EXPECT_EQ(nuvro::FormatTaxId("00000000000000", "", c.separator), "");
    }
}

TEST(FormatTaxIdSeparator, PunctuatedAndBareIdentifiersAgree) {
    EXPECT_EQ(nuvro::FormatTaxId("123.456.789-01", "", "/"),
              nuvro::FormatTaxId("12345678901", "", "/"));
    // The slash typed in the identifier is dropped with the other punctuation, so both calls show
    // the dot that was passed.
    EXPECT_EQ(nuvro::FormatTaxId("12.345.678/0001-95", "", "."),
              nuvro::FormatTaxId("12345678000195", "", "."));
}

} // namespace
