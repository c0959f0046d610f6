#include "launch.h"
#include "utf16.h"

// windows.h must come before the shell's header.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace nuvro {

namespace {

std::string CannotConvertMessage(const std::string& text) {
    return "Could not start " + text + ": the name is not valid UTF-8";
}

} // namespace

// The wide form of the shell start takes every name the program can hold; the ANSI form would
// lose the characters the user's code page lacks and name another file. The shell reports a
// failed start to the user itself, so its answer is not examined here.
std::optional<std::string> StartProgram(const TLaunchRequest& request,
                                        std::uintptr_t parentWindow) {
    const auto program = Utf16FromUtf8(request.ProgramPath);
    if (!program) {
        return CannotConvertMessage(request.ProgramPath);
    }
    const auto folder = Utf16FromUtf8(request.WorkingDirectory);
    if (!folder) {
        return CannotConvertMessage(request.WorkingDirectory);
    }
    std::optional<std::wstring> parameters;
    if (request.Parameters) {
        parameters = Utf16FromUtf8(*request.Parameters);
        if (!parameters) {
            return CannotConvertMessage(*request.Parameters);
        }
    }
    ShellExecuteW(reinterpret_cast<HWND>(parentWindow), L"open", program->c_str(),
                  parameters ? parameters->c_str() : nullptr, folder->c_str(), SW_SHOWNORMAL);
    return std::nullopt;
}

} // namespace nuvro
