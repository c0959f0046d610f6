// The separator follows the user's regional settings, and a change of them is seen at once.
#include "date_separator.h"
#include "tax_id.h"

#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace {

class UserDateSeparator : public testing::Test {
protected:
    // Keeps the user's own separator before a test changes it; a failed read ends the set-up, and
    // the test body is then skipped.
    void SetUp() override {
        wchar_t saved[8] = {};
        ASSERT_GT(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDATE, saved, 8), 0);
        saved_ = saved;
    }
    // Runs even after a failed assertion, so the user's setting, which outlasts the process, is
    // put back.
    void TearDown() override { SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDATE, saved_.c_str()); }

    static void Set(const wchar_t* separator) {
        ASSERT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDATE, separator));
    }

private:
    std::wstring saved_;
};

TEST_F(UserDateSeparator, ChangesOfTheSettingShowInTheNextCnpj) {
    Set(L".");
    EXPECT_EQ(nuvro::RegionalDateSeparator(), ".");
    EXPECT_EQ(nuvro::FormatTaxId("12345678901234"), "12.345.678.9012-34");
    // Nothing is restarted between a Set and the next call, so a separator kept from the first
    // call would fail here.
    Set(L"-");
    EXPECT_EQ(nuvro::FormatTaxId("12345678901234"), "12.345.678-9012-34");
    EXPECT_EQ(nuvro::FormatTaxId("12345678901"), "123.456.789-01");
    Set(L"/");
    EXPECT_EQ(nuvro::FormatTaxId("12345678901234"), "12.345.678/9012-34");
}

TEST_F(UserDateSeparator, ASettingOfMoreThanOneCharacterGivesASlash) {
    Set(L"--");
    EXPECT_EQ(nuvro::RegionalDateSeparator(), "/");
}

} // namespace
