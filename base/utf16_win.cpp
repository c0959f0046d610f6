/*
 * Converts in two passes of the same Win32 call: the first measures the result, the second fills a
 * string of that size. Failure gives nullopt towards UTF-16 and an empty string towards UTF-8.
 */
#include "utf16.h"

#include <climits>
#include <windows.h>

namespace nuvro {

std::optional<std::wstring> Utf16FromUtf8(std::string_view utf8) {
    // The Win32 call reports a zero length as an error, but empty text is valid.
    if (utf8.empty()) {
        return std::wstring();
    }
    // The call takes its length as an int, which a larger size would not fit.
    if (utf8.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::nullopt;
    }
    const int utf8Length = static_cast<int>(utf8.size());
    // With an explicit length no terminator is counted: the two bytes of "é" give 1.
    const int wideLength =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), utf8Length, nullptr, 0);
    if (wideLength <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), utf8Length, wide.data(),
                            wideLength) != wideLength) {
        return std::nullopt;
    }
    return wide;
}

std::string Utf8FromUtf16(std::wstring_view utf16) {
    if (utf16.empty() || utf16.size() > static_cast<std::size_t>(INT_MAX)) {
        return {};
    }
    const int wideLength = static_cast<int>(utf16.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wideLength, utf8.data(), length, nullptr,
                        nullptr);
    return utf8;
}

} // namespace nuvro
