#pragma once
// Keeps the anonymous memory mappings a program gives back and hands them out again zeroed, so
// that pages already faulted in serve the next request instead of fresh ones from the kernel.
// Linux only: the company reader puts it in front of the Firebird engine's own mappings.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <sys/types.h>

namespace nuvro {

// What the reader keeps at most. The engine gives back about 18 MiB per database (its page
// buffers and some 30 extents of 64 KiB), so this holds all of it with room to spare.
inline constexpr std::size_t ReaderMappingCacheLimit = 64 * 1024 * 1024;

// The system calls themselves, past any mmap or munmap a program defines.
void* KernelMap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset);
int KernelUnmap(void* address, std::size_t length);

// Map and Unmap have the meaning and results of mmap and munmap. Only private anonymous
// read-write mappings at an address of the kernel's choosing, made by Map itself, are kept on
// Unmap (whole, up to keptLimit bytes in all); everything else reaches the kernel unchanged, and
// a kept mapping that anything else touches is given back to the kernel first. Safe from any
// thread. Trivially destructible, so that a process-wide one outlives every thread at exit.
class TMappingCache {
public:
    // Mappings it tracks at most, handed out and kept; past that they go to the kernel.
    static constexpr std::size_t MaxHandedOut = 1024;
    static constexpr std::size_t MaxKept = 1024;

    explicit constexpr TMappingCache(std::size_t keptLimit) : keptLimit_(keptLimit) {}
    TMappingCache(const TMappingCache&) = delete;
    TMappingCache& operator=(const TMappingCache&) = delete;

    void* Map(void* address, std::size_t length, int protection, int flags, int fd, off_t offset);
    int Unmap(void* address, std::size_t length);

    // What it keeps now, in bytes.
    std::size_t KeptBytes() const;

private:
    struct TExtent {
        std::uintptr_t Start = 0;
        std::size_t Length = 0;
        bool Overlaps(std::uintptr_t start, std::size_t length) const {
            return Start < start + length && start < Start + Length;
        }
    };

    bool TakeKept(std::size_t length, TExtent& taken);
    void TrackHandedOut(TExtent extent);
    void ForgetRange(std::uintptr_t start, std::size_t length);

    mutable std::mutex mutex_;
    std::array<TExtent, MaxHandedOut> handedOut_{};
    std::size_t handedOutCount_ = 0;
    std::array<TExtent, MaxKept> kept_{};
    std::size_t keptCount_ = 0;
    std::size_t keptBytes_ = 0;
    const std::size_t keptLimit_;
};

} // namespace nuvro
