/*
 * Owns one descriptor, with -1 standing for none. Moves and Release leave -1 behind, so a
 * descriptor handed on is not closed here as well.
 */
#pragma once
// An open file descriptor, closed when the object goes (POSIX).

#include <unistd.h>
#include <utility>

namespace nuvro {

class TFileDescriptor {
public:
    TFileDescriptor() = default;
    explicit TFileDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~TFileDescriptor() { Close(); }
    TFileDescriptor(TFileDescriptor&& other) noexcept
        : descriptor_(std::exchange(other.descriptor_, -1)) {}
    TFileDescriptor& operator=(TFileDescriptor&& other) noexcept {
        // Without this check, a move onto itself would close the descriptor it is meant to keep.
        if (this != &other) {
            Close();
            descriptor_ = std::exchange(other.descriptor_, -1);
        }
        return *this;
    }
    int Get() const { return descriptor_; }
    int Release() { return std::exchange(descriptor_, -1); }
    void Close() {
        if (descriptor_ >= 0) {
            close(descriptor_);
            descriptor_ = -1;
        }
    }

private:
    int descriptor_ = -1;
};

} // namespace nuvro
