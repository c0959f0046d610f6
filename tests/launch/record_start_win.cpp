// Stand-in for the business application in the Windows tests: writes its command line, its
// arguments as Windows splits them, and its working directory to the file named by
// NUVRO_RECORD_START (UTF-8, one item a line), then ends.
// windows.h must come before the shell's header.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "utf16.h"

#include <cstdio>
#include <string>

int main() {
    wchar_t logPath[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"NUVRO_RECORD_START", logPath, MAX_PATH) == 0) {
        return 2;
    }
    std::string record = "command line: " + nuvro::Utf8FromUtf16(GetCommandLineW()) + "\n";
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; i < count; ++i) {
        record += "argument: " + nuvro::Utf8FromUtf16(arguments[i]) + "\n";
    }
    LocalFree(arguments);
    wchar_t directory[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, directory);
    record += "directory: " + nuvro::Utf8FromUtf16(directory) + "\n";

    // Written under a temporary name and renamed, so a reader never sees half a record.
    const std::wstring partial = std::wstring(logPath) + L".part";
    FILE* file = _wfopen(partial.c_str(), L"wb");
    if (file == nullptr) {
        return 3;
    }
    std::fwrite(record.data(), 1, record.size(), file);
    std::fclose(file);
    return MoveFileExW(partial.c_str(), logPath, MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
