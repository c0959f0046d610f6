#pragma once
// The Firebird client library, loaded by file name at its first use and kept loaded for the
// life of this object.

#include <memory>
#include <string>

namespace nuvro {

// "libfbclient.so.2" on Linux, "fbclient.dll" on Windows.
extern const char* const DefaultClientLibraryFileName;

struct TFirebirdApi;
class TSharedLibrary;

class TClientLibrary {
public:
    explicit TClientLibrary(std::string fileName = DefaultClientLibraryFileName);
    ~TClientLibrary();
    TClientLibrary(const TClientLibrary&) = delete;
    TClientLibrary& operator=(const TClientLibrary&) = delete;


    // The client's entry points, loading the library the first time. Throws EDatabaseError
    // "Unable to Load <file name>" or "Unable to Find Procedure <entry>"; a later call tries
    // again.
    const TFirebirdApi& Api();

private:
    void Load();

    std::string fileName_;
    std::unique_ptr<TSharedLibrary> library_;
    std::unique_ptr<TFirebirdApi> api_;
};

} // namespace nuvro
