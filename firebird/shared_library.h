#pragma once
// A dynamic library loaded by file name through the system's search order, unloaded when the
// object goes. One implementation per platform.

#include <stdexcept>
#include <string>

namespace nuvro {

class ELibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TSharedLibrary {
public:
    // Throws ELibraryError "Unable to Load <fileName>" when the library cannot be loaded.
    explicit TSharedLibrary(const std::string& fileName);
    ~TSharedLibrary();
    TSharedLibrary(const TSharedLibrary&) = delete;
    TSharedLibrary& operator=(const TSharedLibrary&) = delete;

    // The address of an exported entry; throws ELibraryError "Unable to Find Procedure
    // <name>" when the library has none of that name.
    void* FindProcedure(const std::string& name) const;

private:
    void* handle_;
};

} // namespace nuvro
