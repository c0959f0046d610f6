/*
 * Wraps the Win32 loader, keeping the module as a void* so that the header needs no windows.h.
 */
#include "shared_library.h"

#include <windows.h>

namespace nuvro {

TSharedLibrary::TSharedLibrary(const std::string& fileName)
    : handle_(reinterpret_cast<void*>(LoadLibraryA(fileName.c_str()))) {
    // Throwing here leaves no object behind, so the destructor only ever frees a module that was
    // loaded.
    if (handle_ == nullptr) {
        throw ELibraryError("Unable to Load " + fileName);
    }
}

TSharedLibrary::~TSharedLibrary() {
    FreeLibrary(static_cast<HMODULE>(handle_));
}

void* TSharedLibrary::FindProcedure(const std::string& name) const {
    FARPROC address = GetProcAddress(static_cast<HMODULE>(handle_), name.c_str());
    if (address == nullptr) {
        throw ELibraryError("Unable to Find Procedure " + name);
    }
    return reinterpret_cast<void*>(address);
}

} // namespace nuvro
