#pragma once
// The wide name a settings file is opened by, and the handle it is opened into.

#include "handle_win.h"
#include "utf16.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <windows.h>

namespace nuvro {

// The wide name of a settings file; one that is not UTF-8 cannot be opened.
inline std::wstring WideFileName(const std::string& path) {
    auto wide = Utf16FromUtf8(path);
    if (!wide) {
        throw std::runtime_error("The settings file name " + path + " is not valid UTF-8");
    }
    return std::move(*wide);
}

} // namespace nuvro
