/*
 * Finds the settings files in the Windows known folders, protects passwords with the data
 * protection API and replaces a settings file by a move. A password goes through CryptProtectData
 * and then base64 to become INI text, and comes back by the reverse path; TLocalBlob owns the
 * buffer that each of the two API calls allocates. Writing fills a ".new" file beside the target,
 * closes it and moves it over the old one.
 */
#include "file_handle_win.h"
// file_handle_win.h brings windows.h, which stays first: shlobj.h and wincrypt.h need its types.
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
    // Called on failure too, as SHGetKnownFolderPath requires; a null pointer is ignored.
    CoTaskMemFree(folder);
    return result;
}

std::string SettingsFileIn(REFKNOWNFOLDERID id) {
    return KnownFolder(id) + Utf8FromUtf16(SettingsFileTail);
}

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
    // A copy would free the same buffer twice.
    TLocalBlob(const TLocalBlob&) = delete;
    TLocalBlob& operator=(const TLocalBlob&) = delete;
    // Filled by the API call. In UnprotectPassword it holds the password in plain form, so the
    // wipe in the destructor matters most there.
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

// Machine scope: every account of this computer can read it back, no other computer can.
std::string ProtectPassword(const std::string& password) {
    // DATA_BLOB has no const pointer, hence the cast; CryptProtectData only reads its input.
    DATA_BLOB plain{static_cast<DWORD>(password.size()),
                    reinterpret_cast<BYTE*>(const_cast<char*>(password.data()))};
    TLocalBlob protectedData;
    // With UI forbidden, the call fails where it would otherwise show a prompt.
    if (!CryptProtectData(&plain, L"Nuvro", nullptr, nullptr, nullptr,
                          CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN,
                          &protectedData.blob)) {
        throw std::runtime_error("Cannot protect the database password (error " +
                                 std::to_string(GetLastError()) + ")");
    }
    // The protected form is binary and may hold zero bytes or line breaks, which an INI value
    // cannot carry.
    return Base64Encode(std::string_view(reinterpret_cast<const char*>(protectedData.blob.pbData),
                                         protectedData.blob.cbData));
}

std::string UnprotectPassword(const std::string& stored, const std::string& path) {
    const auto bytes = Base64Decode(stored);
    const std::string failure = "The database password in " + path +
                                " is not protected for this computer; write it with nuvro-settings";
    // Text that does not decode stops here; bytes that were not protected on this computer fail in
    // CryptUnprotectData below. Both give the same message.
    if (!bytes || bytes->empty()) {
        throw std::runtime_error(failure);
    }
    DATA_BLOB protectedData{static_cast<DWORD>(bytes->size()),
                            reinterpret_cast<BYTE*>(const_cast<char*>(bytes->data()))};
    TLocalBlob plain;
    // The machine scope is not repeated here, since it was recorded when the data was protected.
    if (!CryptUnprotectData(&protectedData, nullptr, nullptr, nullptr, nullptr,
                            CRYPTPROTECT_UI_FORBIDDEN, &plain.blob)) {
        throw std::runtime_error(failure);
    }
    // Copied by length, before the destructor of plain wipes the buffer.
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
        // A folder that already exists is no failure.
        if (result != ERROR_SUCCESS && result != ERROR_ALREADY_EXISTS &&
            result != ERROR_FILE_EXISTS) {
            throw std::runtime_error("Cannot create the folder of " + path);
        }
    }
    // In the same folder, and so on the same volume, the move needs no copying.
    const std::wstring temporary = widePath + L".new";
    {
        // Share mode 0 keeps others out while the file is incomplete. The block closes the handle
        // before MoveFileExW, which would fail on a file still open this way. CREATE_ALWAYS
        // overwrites a ".new" file left by an interrupted run.
        THandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        if (!Valid(file) ||
            !WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written,
                       nullptr) ||
            written != text.size() || !FlushFileBuffers(file.get())) {
            throw std::runtime_error("Cannot write the settings file " + path);
        }
    }
    if (!MoveFileExW(temporary.c_str(), widePath.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // The old settings file is still in place, so just the new copy goes.
        DeleteFileW(temporary.c_str());
        throw std::runtime_error("Cannot replace the settings file " + path);
    }
}

} // namespace nuvro
