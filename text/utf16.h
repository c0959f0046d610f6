#pragma once
// Between the program's UTF-8 texts and the UTF-16 of the wide Win32 calls.

#include <string>
#include <string_view>

namespace nuvro {

// The UTF-16 form of utf8; the empty text for an empty or invalid utf8.
std::wstring Utf16FromUtf8(const std::string& utf8);

// The UTF-8 form of utf16.
std::string Utf8FromUtf16(std::wstring_view utf16);

} // namespace nuvro
