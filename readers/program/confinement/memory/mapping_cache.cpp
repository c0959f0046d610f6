#include "mapping_cache.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace nuvro {

namespace {

std::size_t PageSize() {
    static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t PageRounded(std::size_t length) {
    const std::size_t page = PageSize();
    return (length + page - 1) / page * page;
}

// Makes a kept mapping read as zero for its next user. The pages its last user touched are
// still in memory and are cleared in place, which costs no page fault; the others are dropped
// (a page that was swapped out counts as not in memory and is dropped as well), so that neither
// untouched pages come into memory nor old contents come back.
bool ZeroForReuse(std::uintptr_t start, std::size_t length) {
    const std::size_t page = PageSize();
    std::array<unsigned char, 256> residency{};
    for (std::size_t done = 0; done < length;) {
        const std::size_t pages = std::min(residency.size(), (length - done) / page);
        char* const chunk = reinterpret_cast<char*>(start + done);
        if (mincore(chunk, pages * page, residency.data()) != 0) {
            return false;
        }
        for (std::size_t first = 0; first < pages;) {
            const bool resident = (residency[first] & 1) != 0;
            std::size_t end = first + 1;
            while (end < pages && ((residency[end] & 1) != 0) == resident) {
                ++end;
            }
            char* const run = chunk + first * page;
            const std::size_t runLength = (end - first) * page;
            if (resident) {
                std::memset(run, 0, runLength);
            } else if (madvise(run, runLength, MADV_DONTNEED) != 0) {
                return false;
            }
            first = end;
        }
        done += pages * page;
    }
    return true;
}

} // namespace

void* KernelMap(void* address, std::size_t length, int protection, int flags, int fd,
                off_t offset) {
    return reinterpret_cast<void*>(
        syscall(SYS_mmap, address, length, protection, flags, fd, offset));
}

int KernelUnmap(void* address, std::size_t length) {
    return static_cast<int>(syscall(SYS_munmap, address, length));
}

void* TMappingCache::Map(void* address, std::size_t length, int protection, int flags, int fd,
                         off_t offset) {
    const bool cacheable = address == nullptr && length > 0 && length <= keptLimit_ &&
                           protection == (PROT_READ | PROT_WRITE) &&
                           flags == (MAP_PRIVATE | MAP_ANONYMOUS) && fd == -1 && offset == 0;
    if (!cacheable) {
        if ((flags & MAP_FIXED) != 0 && length > 0 &&
            length <= std::numeric_limits<std::size_t>::max() / 2) {
            // A fixed mapping replaces whatever lies in its range, the cache's own included.
            std::lock_guard lock(mutex_);
            ForgetRange(reinterpret_cast<std::uintptr_t>(address), PageRounded(length));
        }
        return KernelMap(address, length, protection, flags, fd, offset);
    }
    const std::size_t size = PageRounded(length);
    TExtent extent;
    if (TakeKept(size, extent)) {
        if (ZeroForReuse(extent.Start, extent.Length)) {
            TrackHandedOut(extent);
            return reinterpret_cast<void*>(extent.Start);
        }
        KernelUnmap(reinterpret_cast<void*>(extent.Start), extent.Length);
    }
    void* const fresh = KernelMap(nullptr, length, protection, flags, fd, offset);
    if (fresh != MAP_FAILED) {
        TrackHandedOut({reinterpret_cast<std::uintptr_t>(fresh), size});
    }
    return fresh;
}

int TMappingCache::Unmap(void* address, std::size_t length) {
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    // What the kernel refuses is left to it, error and all.
    if (length == 0 || length > std::numeric_limits<std::size_t>::max() / 2 ||
        start % PageSize() != 0) {
        return KernelUnmap(address, length);
    }
    const std::size_t size = PageRounded(length);
    {
        std::lock_guard lock(mutex_);
        const auto handedOutEnd = handedOut_.begin() + static_cast<std::ptrdiff_t>(handedOutCount_);
        const auto whole = std::find_if(handedOut_.begin(), handedOutEnd, [&](const TExtent& e) {
            return e.Start == start && e.Length == size;
        });
        if (whole == handedOutEnd) {
            ForgetRange(start, size);
        } else {
            *whole = handedOut_[--handedOutCount_];
            if (keptCount_ < MaxKept && keptBytes_ + size <= keptLimit_) {
                kept_[keptCount_++] = {start, size};
                keptBytes_ += size;
                return 0;
            }
        }
    }
    return KernelUnmap(address, length);
}

std::size_t TMappingCache::KeptBytes() const {
    std::lock_guard lock(mutex_);
    return keptBytes_;
}

bool TMappingCache::TakeKept(std::size_t length, TExtent& taken) {
    std::lock_guard lock(mutex_);
    // The latest kept first: its pages are the likeliest to be in the processor's caches.
    for (std::size_t i = keptCount_; i-- > 0;) {
        if (kept_[i].Length == length) {
            taken = kept_[i];
            std::copy(kept_.begin() + static_cast<std::ptrdiff_t>(i + 1),
                      kept_.begin() + static_cast<std::ptrdiff_t>(keptCount_),
                      kept_.begin() + static_cast<std::ptrdiff_t>(i));
            --keptCount_;
            keptBytes_ -= length;
            return true;
        }
    }
    return false;
}

void TMappingCache::TrackHandedOut(TExtent extent) {
    std::lock_guard lock(mutex_);
    // Past the limit it goes untracked, and back to the kernel when it is unmapped.
    if (handedOutCount_ < MaxHandedOut) {
        handedOut_[handedOutCount_++] = extent;
    }
}

// With the lock held: something other than the cache's own calls changes the range, so no
// mapping handed out there may be taken back, and the kept ones there go back to the kernel
// whole (nobody uses them, and they could no longer be handed out as they were).
void TMappingCache::ForgetRange(std::uintptr_t start, std::size_t length) {
    for (std::size_t i = 0; i < handedOutCount_;) {
        if (handedOut_[i].Overlaps(start, length)) {
            handedOut_[i] = handedOut_[--handedOutCount_];
        } else {
            ++i;
        }
    }
    std::size_t remaining = 0;
    for (std::size_t i = 0; i < keptCount_; ++i) {
        if (kept_[i].Overlaps(start, length)) {
            KernelUnmap(reinterpret_cast<void*>(kept_[i].Start), kept_[i].Length);
            keptBytes_ -= kept_[i].Length;
        } else {
            kept_[remaining++] = kept_[i];
        }
    }
    keptCount_ = remaining;
}

} // namespace nuvro
