// Text forms of column values that the real-database tests cannot reach at their limits.

#include "column_text.h"

#include <gtest/gtest.h>
#include <limits>

namespace nuvro {
namespace {

// Calls the formatting functions directly with raw numbers and compares the exact text, so limits
// such as the smallest 64-bit integer need no database.
TEST(ColumnText, ScaledIntegers) {
    const struct {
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
    // Dates are day counts from 1858-11-17: 40587 days later is 1970-01-01, and negative counts go
    // back before it.
    EXPECT_EQ(FormatDate(40587), "1970-01-01");
    EXPECT_EQ(FormatDate(-678575), "0001-01-01");
    EXPECT_EQ(FormatTime(0), "00:00:00");
    // Times count ten-thousandths of a second, so a day's last is 86400 * 10000 - 1 = 863999999.
    EXPECT_EQ(FormatTime(863999999), "23:59:59.9999");
    EXPECT_EQ(FormatTimestamp(51544, 10000), "2000-01-01 00:00:01");
}

TEST(ColumnText, FloatingPointKeepsTheTypesPrecision) {
    EXPECT_EQ(FormatFloat(0.1f), "0.1");
    // Fifteen significant digits, which also lets 0.1f above print without its binary tail.
    EXPECT_EQ(FormatDouble(1.0 / 3.0), "0.333333333333333");
    EXPECT_EQ(FormatDouble(1e20), "1e+20");
}

} // namespace
} // namespace nuvro
