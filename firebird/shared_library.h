#pragma once
// A dynamic library loaded by file name through the system's search order, unloaded when the
// object goes. One implementation per platform.

#include <memory>
#include <string>

namespace nuvro {

class TSharedLibrary {
public:
    // Throws EDatabaseError "Unable to Load <fileName>" when the library cannot be loaded.
    explicit TSharedLibrary(const std::string& fileName);
    ~TSharedLibrary();
    TSharedLibrary(const TSharedLibrary&) = delete;
    TSharedLibrary& operator=(const TSharedLibrary&) = delete;

    // The address of an exported entry; throws EDatabaseError "Unable to Find Procedure
    // <name>" when the library has none of that name.
    void* FindProcedure(const std::string& name) const;

private:
    void* handle_;
};

} // namespace nuvro
