// Properties that callers rely on, over many random texts.
#include "tax_id.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

std::string RandomText(std::mt19937& random) {
    // Mostly digits and mask punctuation, with any byte mixed in.
    static constexpr char Common[] = "0123456789000./- ";
    // Up to 24 characters, so a text can hold more digits than the 14 of a CNPJ, or none.
    std::uniform_int_distribution<int> length(0, 24);
    std::uniform_int_distribution<int> pick(0, 3);
    // sizeof counts the closing NUL: 18 less 2 gives 16, the index of the last character, the
    // space.
    std::uniform_int_distribution<int> common(0, sizeof Common - 2);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string text;
    for (int i = length(random); i > 0; --i) {
        text += pick(random) == 0 ? static_cast<char>(byte(random)) : Common[common(random)];
    }
    return text;
}

TEST(TaxIdProperties, FormattingKeepsEveryDigitButOfTheAllZeroIdentifiers) {
    std::mt19937 random(20261215);
    for (int i = 0; i < 100000; ++i) {
        const std::string text = RandomText(random);
        const std::string digits = nuvro::DigitsOnly(text);
        const char* separator = i % 3 == 0 ? "/" : (i % 3 == 1 ? "." : "-");
        const std::string shown = nuvro::FormatTaxId(text, "", separator);
        // Exactly 11 or 14 zeros give an empty text; 12 zeros are still shown, digit for digit.
        if (digits == "00000000000" || digits == "00000000000000") {
            EXPECT_EQ(shown, "") << text;
        } else {
            ASSERT_EQ(nuvro::DigitsOnly(shown), digits) << text;
        }
        // Spaces stand for missing digits, so one digit already gives all 14 characters of a CPF,
        // and 12 digits the 18 of a CNPJ. Past 14 digits the text outgrows the mask and its length
        // goes unchecked.
        const std::size_t maskLength = digits.size() <= 11 ? 14 : 18;
        if (!shown.empty() && digits.size() <= (digits.size() <= 11 ? 11u : 14u)) {
            ASSERT_EQ(shown.size(), maskLength) << text;
        }
    }
}

TEST(TaxIdProperties, AnyBytesAndAnyKindAreHandled) {
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        const std::string text = RandomText(random);
        const std::string kind = RandomText(random).substr(0, 2);
        const std::string shown = nuvro::FormatTaxId(text, kind, "/");
        // An unknown kind can blank a text that has digits, so only this direction is checked.
        EXPECT_TRUE(shown.empty() || !nuvro::DigitsOnly(text).empty());
    }
}

} // namespace
