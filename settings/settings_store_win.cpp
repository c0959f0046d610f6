#include <windows.h>
// windows.h stays first: shlobj.h and wincrypt.h need its types.
#include "base64.h"
#include "settings_store.h"
#include "utf16.h"

#include <shlobj.h>
#include <stdexcept>
#include <wincrypt.h>

namespace nuvro {

namespace {

constexpr const wchar_t* SettingsFileTail = L"\\Nuvro\\Nuvro.ini";

std::string KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR folder = nullptr;
    std::string result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &folder))) {
        result = Utf8FromUtf16(folder);
    }
    CoTaskMemFree(folder);
    return result;
}

// The wide name of a settings file; one that is not UTF-8 cannot be opened.
std::wstring WideFileName(const std::string& path) {
    auto wide = Utf16FromUtf8(path);
    if (!wide) {
        throw std::runtime_error("The settings file name " + path + " is not valid UTF-8");
    }
    return std::move(*wide);
}

std::string SettingsFileIn(REFKNOWNFOLDERID id) {
    return KnownFolder(id) + Utf8FromUtf16(SettingsFileTail);
}

class THandle {
public:
    explicit THandle(HANDLE handle) : handle_(handle) {}
    ~THandle() {
        if (Valid()) {
            CloseHandle(handle_);
        }
    }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

// Protected data that the system allocated, wiped before it is freed.
class TLocalBlob {
public:
    TLocalBlob() = default;
    ~TLocalBlob() {
        if (blob.pbData != nullptr) {
            SecureZeroMemory(blob.pbData, blob.cbData);
            LocalFree(blob.pbData);
        }
    }
    TLocalBlob(const TLocalBlob&) = delete;
    TLocalBlob& operator=(const TLocalBlob&) = delete;
    DATA_BLOB blob{};
};

} // namespace

std::vector<std::string> CredentialsSettingsFiles() {
    return {SystemSettingsFile(), UserSettingsFile()};
}

std::string SystemSettingsFile() {
    return SettingsFileIn(FOLDERID_ProgramData);
}

std::string UserSettingsFile() {
    return SettingsFileIn(FOLDERID_RoamingAppData);
}

std::optional<TSettingsFileText> ReadSettingsFile(const std::string& path) {
    THandle file(CreateFileW(WideFileName(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return std::nullopt;
        }
        throw std::runtime_error("Cannot read the settings file " + path + " (error " +
                                 std::to_string(error) + ")");
    }
    TSettingsFileText result;
    char buffer[4096];
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(file.Get(), buffer, sizeof buffer, &count, nullptr)) {
            throw std::runtime_error("Cannot read the settings file " + path + " (error " +
                                     std::to_string(GetLastError()) + ")");
        }
        if (count == 0) {
            break;
        }
        result.Text.append(buffer, count);
    }
    return result;
}

// Machine scope: every account of this computer can read it back, no other computer can.
std::string ProtectPassword(const std::string& password) {
    DATA_BLOB plain{static_cast<DWORD>(password.size()),
                    reinterpret_cast<BYTE*>(const_cast<char*>(password.data()))};
    TLocalBlob protectedData;
    if (!CryptProtectData(&plain, L"Nuvro", nullptr, nullptr, nullptr,
                          CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN,
                          &protectedData.blob)) {
        throw std::runtime_error("Cannot protect the database password (error " +
                                 std::to_string(GetLastError()) + ")");
    }
    return Base64Encode(std::string_view(reinterpret_cast<const char*>(protectedData.blob.pbData),
                                         protectedData.blob.cbData));
}

std::string UnprotectPassword(const std::string& stored, const std::string& path) {
    const auto bytes = Base64Decode(stored);
    const std::string failure = "The database password in " + path +
                                " is not protected for this computer; write it with nuvro-settings";
    if (!bytes || bytes->empty()) {
        throw std::runtime_error(failure);
    }
    DATA_BLOB protectedData{static_cast<DWORD>(bytes->size()),
                            reinterpret_cast<BYTE*>(const_cast<char*>(bytes->data()))};
    TLocalBlob plain;
    if (!CryptUnprotectData(&protectedData, nullptr, nullptr, nullptr, nullptr,
                            CRYPTPROTECT_UI_FORBIDDEN, &plain.blob)) {
        throw std::runtime_error(failure);
    }
    return std::string(reinterpret_cast<const char*>(plain.blob.pbData), plain.blob.cbData);
}

// The file takes the permissions of its folder: under the common application data folder,
// users may read it and administrators write it; the password in it is protected anyway.
void WriteProtectedSettingsFile(const std::string& path, const std::string& text,
                                const std::string&) {
    const std::wstring widePath = WideFileName(path);
    const auto separator = widePath.find_last_of(L"\\/");
    if (separator != std::wstring::npos) {
        const int result =
            SHCreateDirectoryExW(nullptr, widePath.substr(0, separator).c_str(), nullptr);
        if (result != ERROR_SUCCESS && result != ERROR_ALREADY_EXISTS &&
            result != ERROR_FILE_EXISTS) {
            throw std::runtime_error("Cannot create the folder of " + path);
        }
    }
    const std::wstring temporary = widePath + L".new";
    {
        THandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        if (!file.Valid() ||
            !WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written,
                       nullptr) ||
            written != text.size() || !FlushFileBuffers(file.Get())) {
            throw std::runtime_error("Cannot write the settings file " + path);
        }
    }
    if (!MoveFileExW(temporary.c_str(), widePath.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary.c_str());
        throw std::runtime_error("Cannot replace the settings file " + path);
    }
}

} // namespace nuvro
