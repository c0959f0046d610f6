#pragma once
// A Windows handle, closed when the object goes (Windows only). Both kinds of empty handle the
// system gives, null and INVALID_HANDLE_VALUE, are left alone.

#include <memory>
#include <windows.h>

namespace nuvro {

struct THandleCloser {
    void operator()(HANDLE handle) const {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};

using THandle = std::unique_ptr<void, THandleCloser>;

// True when handle holds a handle the system made.
inline bool Valid(const THandle& handle) {
    return handle && handle.get() != INVALID_HANDLE_VALUE;
}

} // namespace nuvro
