#include "date_separator.h"

#include <windows.h>

namespace nuvro {

// Asked anew at every call, so a change of the regional settings is seen at once.
std::string RegionalDateSeparator() {
    wchar_t wide[8] = {};
    const int wideLength = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDATE, wide,
                                           static_cast<int>(std::size(wide)));
    if (wideLength <= 1) {
        return std::string(DefaultDateSeparator);
    }
    char utf8[32] = {};
    const int utf8Length = WideCharToMultiByte(CP_UTF8, 0, wide, wideLength - 1, utf8,
                                               static_cast<int>(sizeof utf8), nullptr, nullptr);
    if (utf8Length <= 0) {
        return std::string(DefaultDateSeparator);
    }
    return SingleCharacterSeparator(std::string_view(utf8, static_cast<std::size_t>(utf8Length)));
}

} // namespace nuvro
