#include "file_presence.h"
#include "reader_program_location.h"
#include "utf16.h"

#include <windows.h>

namespace nuvro {

const char* const CompanyReaderFileName = "nuvro-company-reader.exe";

std::string RunningExecutableFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return Utf8FromUtf16(path.substr(0, path.rfind(L'\\') + 1));
}

// A folder entry that is not a directory is all Windows tells apart without opening the file.
bool IsFile(const std::string& path) {
    return FileIsPresent(path);
}

} // namespace nuvro
