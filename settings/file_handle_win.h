#pragma once
// A Windows file handle, closed when the object goes, and the wide name a settings file is
// opened by.

#include "utf16.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <windows.h>

namespace nuvro {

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

// The wide name of a settings file; one that is not UTF-8 cannot be opened.
inline std::wstring WideFileName(const std::string& path) {
    auto wide = Utf16FromUtf8(path);
    if (!wide) {
        throw std::runtime_error("The settings file name " + path + " is not valid UTF-8");
    }
    return std::move(*wide);
}

} // namespace nuvro
