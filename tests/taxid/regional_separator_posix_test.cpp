// The separator follows the LC_TIME locale that the program takes from the environment.
#include "date_separator.h"
#include "tax_id.h"

#include <clocale>
#include <gtest/gtest.h>

namespace {

TEST(LocaleDateSeparator, TheCLocaleGivesASlash) {
    ASSERT_NE(std::setlocale(LC_TIME, "C"), nullptr);
    EXPECT_EQ(nuvro::RegionalDateSeparator(), "/");
    EXPECT_EQ(nuvro::FormatTaxId("12345678901234"), "12.345.678/9012-34");
}

} // namespace
