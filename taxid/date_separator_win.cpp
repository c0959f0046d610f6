#include "date_separator.h"
#include "utf16.h"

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
    return SingleCharacterSeparator(
        Utf8FromUtf16(std::wstring_view(wide, static_cast<std::size_t>(wideLength - 1))));
}

} // namespace nuvro
