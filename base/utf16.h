#pragma once
// Between the program's UTF-8 texts and the UTF-16 of the wide Win32 calls: the one conversion
// every wide call of the program goes through. Windows only.

#include <optional>
#include <string>
#include <string_view>

namespace nuvro {

// The UTF-16 form of utf8; nullopt when utf8 is not valid UTF-8 (a name mapped through
// replacement characters would name another file).
std::optional<std::wstring> Utf16FromUtf8(std::string_view utf8);

// The UTF-8 form of utf16; an unpaired surrogate becomes U+FFFD.
std::string Utf8FromUtf16(std::wstring_view utf16);

} // namespace nuvro
