#include "file_handle_win.h"
// file_handle_win.h brings windows.h, which stays first.
#include "settings_file.h"

namespace nuvro {

namespace {

[[noreturn]] void ThrowSystemError(const std::string& path, DWORD error) {
    throw std::runtime_error("Cannot read the settings file " + path + " (error " +
                             std::to_string(error) + ")");
}

[[noreturn]] void ThrowTooLarge(const std::string& path) {
    throw std::runtime_error("The settings file " + path + " is larger than " +
                             std::to_string(MaxSettingsFileMiB) + " MiB");
}

} // namespace

std::optional<TSettingsFileText> ReadSettingsFile(const std::string& path) {
    THandle file(CreateFileW(WideFileName(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!Valid(file)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return std::nullopt;
        }
        ThrowSystemError(path, error);
    }
    // A name may lead to a pipe or a device as well as to a file on a disk.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        throw std::runtime_error("The settings file " + path + " is not a regular file");
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) {
        ThrowSystemError(path, GetLastError());
    }
    if (size.QuadPart > static_cast<LONGLONG>(MaxSettingsFileBytes)) {
        ThrowTooLarge(path);
    }
    TSettingsFileText result;
    // One byte more than the bound tells a file that grew since its size was taken.
    result.Text.resize(MaxSettingsFileBytes + 1);
    std::size_t length = 0;
    while (length < result.Text.size()) {
        DWORD count = 0;
        if (!ReadFile(file.get(), result.Text.data() + length,
                      static_cast<DWORD>(result.Text.size() - length), &count, nullptr)) {
            ThrowSystemError(path, GetLastError());
        }
        if (count == 0) {
            break;
        }
        length += count;
    }
    if (length > MaxSettingsFileBytes) {
        ThrowTooLarge(path);
    }
    result.Text.resize(length);
    return result;
}

} // namespace nuvro
