// Text forms of column values that the real-database tests cannot reach at their limits.

#include "base64.h"
#include "character_sets.h"
#include "column_text.h"
#include "folder_search.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace nuvro {
namespace {

TEST(ColumnText, ScaledIntegers) {
    const struct {
        // Scale is a power of ten applied to Value: 1250 at -2 reads 12.50, and 12 at 2 gains two
        // zeros. The -5 row needs its sign kept although the whole part is zero. The magnitude of
        // the smallest int64 does not fit in an int64, so plain negation before formatting would
        // overflow.
        std::int64_t Value;
        int Scale;
        const char* Text;
    } cases[] = {
        {12345678000195, 0, "12345678000195"},
        {1250, -2, "12.50"},
        {-5, -2, "-0.05"},
        {5, -4, "0.0005"},
        {0, -2, "0.00"},
        {std::numeric_limits<std::int64_t>::min(), -2, "-92233720368547758.08"},
        {12, 2, "1200"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatScaledInteger(c.Value, c.Scale), c.Text) << c.Value << " " << c.Scale;
    }
}

TEST(ColumnText, DatesAndTimes) {
    EXPECT_EQ(FormatDate(0), "1858-11-17");
    // Dates count days from 1858-11-17, so 40587 lands on the Unix epoch and earlier dates are
    // negative.
    EXPECT_EQ(FormatDate(40587), "1970-01-01");
    EXPECT_EQ(FormatDate(-678575), "0001-01-01");
    EXPECT_EQ(FormatTime(0), "00:00:00");
    // A time counts ten-thousandths of a second: 86400 * 10000 - 1 is the day's last tick. The
    // fraction shows only when it is not zero.
    EXPECT_EQ(FormatTime(863999999), "23:59:59.9999");
    EXPECT_EQ(FormatTimestamp(51544, 10000), "2000-01-01 00:00:01");
}

TEST(ColumnText, FloatingPointKeepsTheTypesPrecision) {
    // Widened to double, 0.1f is about 0.100000001, so printing it with a double's digits would
    // show the noise.
    EXPECT_EQ(FormatFloat(0.1f), "0.1");
    EXPECT_EQ(FormatDouble(1.0 / 3.0), "0.333333333333333");
    EXPECT_EQ(FormatDouble(1e20), "1e+20");
}

TEST(CharacterSets, UndefinedBytesShowAsReplacement) {
    const auto win1252 = CharacterSetById(53);
    ASSERT_TRUE(win1252);
    // The literal is split because a hex escape would swallow the b after it. Windows-1252 leaves
    // 0x81 undefined; it becomes U+FFFD and decoding goes on.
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

TEST(FolderSearch, PatternMatchesTheExtensionInAnyCase) {
    for (const char* name : {"a.Nuvro", "LOJA.NUVRO", ".nuvro", "x.y.nUvRo"}) {
        EXPECT_TRUE(MatchesCompanyFilePattern(name)) << name;
    }
    for (const char* name : {"Nuvro", "a.Nuvro.bak", "a.Nuvr", "aNuvro", ""}) {
        EXPECT_FALSE(MatchesCompanyFilePattern(name)) << name;
    }
}

TEST(Base64, RoundTripsAndRejectsWhatIsNotBase64) {
    // The last value starts with a zero byte, so it needs its explicit length of 3.
    for (const std::string& bytes :
         std::vector<std::string>{"", "f", "fo", "foo", "foob", std::string("\0\xFF\x10", 3)}) {
        EXPECT_EQ(Base64Decode(Base64Encode(bytes)), bytes);
    }
    EXPECT_EQ(Base64Encode("foobar"), "Zm9vYmFy");
    EXPECT_EQ(Base64Encode("fo"), "Zm8=");
    // Refused in turn: a character outside the alphabet, a length that is not a multiple of four,
    // and padding before data.
    EXPECT_EQ(Base64Decode("Zm9v!mFy"), std::nullopt);
    EXPECT_EQ(Base64Decode("Zm8"), std::nullopt);
    EXPECT_EQ(Base64Decode("Z=9v"), std::nullopt);
}

} // namespace
} // namespace nuvro
