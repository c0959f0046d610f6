// The one conversion between UTF-8 and the UTF-16 of the wide Win32 calls.
#include "utf16.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf16, RoundTripsAndRefusesWhatIsNotUtf8) {
    EXPECT_EQ(nuvro::Utf16FromUtf8("S\xC3\xA3o Jo\xC3\xA3o"), std::wstring(L"S\u00e3o Jo\u00e3o"));
    EXPECT_EQ(nuvro::Utf8FromUtf16(L"S\u00e3o Jo\u00e3o"), "S\xC3\xA3o Jo\xC3\xA3o");
    EXPECT_EQ(nuvro::Utf16FromUtf8(""), std::wstring());
    EXPECT_EQ(nuvro::Utf8FromUtf16(L""), "");
    EXPECT_EQ(nuvro::Utf16FromUtf8("S\xE3o"), std::nullopt); // Windows-1252, not UTF-8
    EXPECT_EQ(nuvro::Utf16FromUtf8("\xC3"), std::nullopt);   // cut short
}

} // namespace
