// The head of a UTF-8 text: counted in characters, never cut inside one.
#include "utf8_prefix.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Utf8Prefix, CutsBetweenCharactersOnly) {
    const struct {
        std::string Text;
        std::size_t Characters;
        std::string Prefix;
    } cases[] = {
        {"Padaria", 3, "Pad"},
        {"Padaria", 7, "Padaria"},
        {"Padaria", 100, "Padaria"},
        {"", 5, ""},
        {"abc", 0, ""},
        {"São João", 2, "Sã"},
        {"€€€", 2, "€€"},
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 1, "\xF0\x9F\x98\x80"},
        // A stray byte is one character: the valid one after it stays whole.
        {"\xFF\xC3\xA7z", 2, "\xFF\xC3\xA7"},
        {"a\xE2\x80", 2, "a\xE2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nuvro::Utf8Prefix(c.Text, c.Characters), c.Prefix)
            << c.Text << " to " << c.Characters;
    }
}

} // namespace
