#include "character_sets.h"
#include "utf16.h"

#include <string>
#include <windows.h>

namespace nuvro {

namespace {

// bytes in codePage as UTF-16, leniently: column text is shown, whatever bytes it holds.
std::wstring WideFromCodePage(std::string_view bytes, UINT codePage) {
    if (bytes.empty()) {
        return {};
    }
    // Without MB_ERR_INVALID_CHARS undefined bytes become U+FFFD or a best-fit character.
    const int length =
        MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                        length);
    return wide;
}

} // namespace

std::string DecodeToUtf8(std::string_view bytes, const TCharacterSet& characterSet) {
    // UTF-8 goes through UTF-16 too, so a malformed sequence shows as U+FFFD.
    const UINT codePage = characterSet.IsUtf8                 ? CP_UTF8
                          : characterSet.WindowsCodePage == 0 ? CP_ACP
                                                              : characterSet.WindowsCodePage;
    return Utf8FromUtf16(WideFromCodePage(bytes, codePage));
}

std::string ClientMessageToUtf8(std::string_view message) {
    return Utf8FromUtf16(WideFromCodePage(message, CP_ACP));
}

} // namespace nuvro
