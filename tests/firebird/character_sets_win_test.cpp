// Column bytes decoded by the Windows code page of their character set.
#include "character_sets.h"

#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace {

TEST(WindowsCharacterSets, SingleByteColumnsAreDecodedByTheirCodePage) {
    const auto win1252 = nuvro::CharacterSetById(53);
    ASSERT_TRUE(win1252.has_value());
    EXPECT_EQ(win1252->FirebirdName, "WIN1252");
    EXPECT_EQ(nuvro::DecodeToUtf8("Padaria S\xE3o Jo\xE3o", *win1252),
              "Padaria S\xC3\xA3o Jo\xC3\xA3o");
    const auto utf8 = nuvro::CharacterSetById(4);
    ASSERT_TRUE(utf8.has_value());
    EXPECT_EQ(nuvro::DecodeToUtf8("Caf\xC3\xA9", *utf8), "Caf\xC3\xA9");
}

// The client writes a file name into its message in the ANSI code page; the error box shows
// UTF-8.
TEST(WindowsCharacterSets, ClientMessagesAreDecodedFromTheAnsiCodePage) {
    const std::wstring wide = L"I/O error for file \"C:\\Dados\\Padaria S\u00E3o Jo\u00E3o.Nuvro\"";
    std::string ansi(wide.size() * 2, '\0');
    const int length =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), ansi.data(),
                            static_cast<int>(ansi.size()), nullptr, nullptr);
    ansi.resize(static_cast<std::size_t>(length));
    ASSERT_EQ(ansi.find('\xC3'), std::string::npos)
        << "the code page " << GetACP() << " is not a single-byte one with \u00E3";
    EXPECT_EQ(nuvro::ClientMessageToUtf8(ansi),
              "I/O error for file \"C:\\Dados\\Padaria S\xC3\xA3o Jo\xC3\xA3o.Nuvro\"");
}

} // namespace
