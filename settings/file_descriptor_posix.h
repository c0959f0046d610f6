#pragma once
// An open file descriptor, closed when the object goes (POSIX).

#include <unistd.h>
#include <utility>

namespace nuvro {

class TFileDescriptor {
public:
    explicit TFileDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~TFileDescriptor() {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Get() const { return descriptor_; }
    int Release() { return std::exchange(descriptor_, -1); }

private:
    int descriptor_;
};

} // namespace nuvro
