#pragma once
// Firebird's character sets, by the id a column is declared with, and how each one is turned
// into the program's UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace nuvro {

struct TCharacterSet {
    std::string_view FirebirdName;
    std::string_view IconvName; // empty: the system's ANSI code page
    unsigned WindowsCodePage;   // 0: the system's ANSI code page
    bool IsUtf8;                // already the program's encoding
};

// The character set with Firebird's id; nullopt for one this program cannot decode.
std::optional<TCharacterSet> CharacterSetById(int id);

// bytes, in characterSet, as UTF-8. A byte sequence the character set does not define comes
// out as U+FFFD rather than failing. One implementation per platform.
std::string DecodeToUtf8(std::string_view bytes, const TCharacterSet& characterSet);

// A message text of the client library as UTF-8. The client writes its messages, and the file
// names in them, in the system's ANSI code page on Windows, and unchanged bytes elsewhere. One
// implementation per platform.
std::string ClientMessageToUtf8(std::string_view message);

} // namespace nuvro
