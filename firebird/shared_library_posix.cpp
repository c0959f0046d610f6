/*
 * Wraps dlopen and dlsym, holding one library handle from construction to destruction.
 */
#include "shared_library.h"

#include <dlfcn.h>

namespace nuvro {

// RTLD_NOW resolves the library's undefined functions at load, so a missing one fails here and not
// at a later call.
TSharedLibrary::TSharedLibrary(const std::string& fileName)
    : handle_(dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) {
        throw ELibraryError("Unable to Load " + fileName);
    }
}

TSharedLibrary::~TSharedLibrary() {
    dlclose(handle_);
}

void* TSharedLibrary::FindProcedure(const std::string& name) const {
    void* address = dlsym(handle_, name.c_str());
    if (address == nullptr) {
        throw ELibraryError("Unable to Find Procedure " + name);
    }
    return address;
}

} // namespace nuvro
