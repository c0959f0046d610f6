// The reader's mapping cache against the real kernel: what it keeps comes back zeroed and whole,
// what it did not make reaches the kernel untouched, and it keeps no more than its limit, from
// any number of threads.

#include "mapping_cache.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace nuvro::test {
namespace {

const std::size_t Page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
constexpr int ReadWrite = PROT_READ | PROT_WRITE;
constexpr int PrivateAnonymous = MAP_PRIVATE | MAP_ANONYMOUS;

char* At(void* address, std::size_t offset = 0) {
    return static_cast<char*>(address) + offset;
}

// Whether the kernel has every page of the range mapped.
bool Mapped(void* address, std::size_t length) {
    std::vector<unsigned char> residency((length + Page - 1) / Page);
    return mincore(address, length, residency.data()) == 0;
}

// Whether the kernel has no page of the range mapped.
bool Unmapped(void* address, std::size_t length) {
    for (std::size_t offset = 0; offset < length; offset += Page) {
        if (Mapped(At(address, offset), Page)) {
            return false;
        }
    }
    return true;
}

bool AllZero(const void* address, std::size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(address);
    return std::all_of(bytes, bytes + length, [](unsigned char byte) { return byte == 0; });
}

TEST(MappingCache, HandsWhatItKeptBackZeroedWhetherItsPagesWereTouchedOrNot) {
    TMappingCache cache(1024 * Page);
    // Pages 0, 2-4 and 7 written; the others never touched: both ways of zeroing at work.
    const std::size_t length = 8 * Page;
    void* const first = cache.Map(nullptr, length, ReadWrite, PrivateAnonymous, -1, 0);
    ASSERT_NE(first, MAP_FAILED);
    for (const std::size_t page : {0, 2, 3, 4, 7}) {
        std::memset(At(first, page * Page), 0xA5, Page);
    }
    ASSERT_EQ(cache.Unmap(first, length), 0);
    EXPECT_EQ(cache.KeptBytes(), length);
    EXPECT_TRUE(Mapped(first, length));

    // A length that rounds to another size is not served from it.
    void* const other = cache.Map(nullptr, 3 * Page, ReadWrite, PrivateAnonymous, -1, 0);
    EXPECT_NE(other, first);
    EXPECT_EQ(cache.KeptBytes(), length);

    // A length that rounds to the same size is.
    void* const again = cache.Map(nullptr, length - 100, ReadWrite, PrivateAnonymous, -1, 0);
    EXPECT_EQ(again, first);
    EXPECT_EQ(cache.KeptBytes(), 0u);
    EXPECT_TRUE(AllZero(again, length));
    ASSERT_EQ(cache.Unmap(again, length - 100), 0);
    ASSERT_EQ(cache.Unmap(other, 3 * Page), 0);
    EXPECT_EQ(cache.KeptBytes(), length + 3 * Page);
}

// Each case makes a mapping of its length through the cache that the cache must not keep:
// unmapping it takes it out of the kernel, and the cache keeps nothing.
struct TPassThroughCase {
    std::string Name;
    std::function<void*(TMappingCache&, std::size_t)> Make;
    std::size_t Times = 1; // its length in units of the test's length
};

TEST(MappingCache, PassesWhatItDidNotMakeStraightToTheKernel) {
    const std::size_t length = 4 * Page;
    std::FILE* const file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const int fd = fileno(file);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(length)), 0);
    const std::vector<TPassThroughCase> cases = {
        {"a shared file mapping",
         [&](TMappingCache& cache, std::size_t size) {
             return cache.Map(nullptr, size, ReadWrite, MAP_SHARED, fd, 0);
         }},
        {"a private file mapping",
         [&](TMappingCache& cache, std::size_t size) {
             return cache.Map(nullptr, size, ReadWrite, MAP_PRIVATE, fd, 0);
         }},
        {"a shared anonymous mapping",
         [](TMappingCache& cache, std::size_t size) {
             return cache.Map(nullptr, size, ReadWrite, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
         }},
        {"a read-only mapping",
         [](TMappingCache& cache, std::size_t size) {
             return cache.Map(nullptr, size, PROT_READ, PrivateAnonymous, -1, 0);
         }},
        {"a mapping with more flags",
         [](TMappingCache& cache, std::size_t size) {
             return cache.Map(nullptr, size, ReadWrite, PrivateAnonymous | MAP_NORESERVE, -1, 0);
         }},
        {"a fixed-address mapping",
         [](TMappingCache& cache, std::size_t size) {
             void* const place = KernelMap(nullptr, size, PROT_NONE, PrivateAnonymous, -1, 0);
             return cache.Map(place, size, ReadWrite, PrivateAnonymous | MAP_FIXED, -1, 0);
         }},
        {"a mapping bigger than what the cache keeps",
         [](TMappingCache& cache, std::size_t size) {
             return cache.Map(nullptr, 64 * size, ReadWrite, PrivateAnonymous, -1, 0);
         },
         64},
        {"a foreign mapping",
         [](TMappingCache&, std::size_t size) {
             return KernelMap(nullptr, size, ReadWrite, PrivateAnonymous, -1, 0);
         }},
    };
    for (const TPassThroughCase& each : cases) {
        TMappingCache cache(16 * length);
        void* const mapping = each.Make(cache, length);
        const std::size_t size = each.Times * length;
        ASSERT_NE(mapping, MAP_FAILED) << each.Name;
        ASSERT_TRUE(Mapped(mapping, size)) << each.Name;
        EXPECT_EQ(cache.Unmap(mapping, size), 0) << each.Name;
        EXPECT_TRUE(Unmapped(mapping, size)) << each.Name;
        EXPECT_EQ(cache.KeptBytes(), 0u) << each.Name;
    }
    std::fclose(file);
}

TEST(MappingCache, GivesAMappingChangedByAnythingButItselfBackToTheKernel) {
    const std::size_t length = 4 * Page;
    struct TCase {
        std::string Name;
        std::function<void(TMappingCache&, void*)> Change;
    };
    const std::vector<TCase> cases = {
        {"its middle unmapped",
         [&](TMappingCache& cache, void* mapping) {
             EXPECT_EQ(cache.Unmap(At(mapping, Page), Page), 0);
             EXPECT_TRUE(Unmapped(At(mapping, Page), Page));
             EXPECT_TRUE(Mapped(mapping, Page));
         }},
        {"its head unmapped",
         [&](TMappingCache& cache, void* mapping) {
             EXPECT_EQ(cache.Unmap(mapping, Page), 0);
             EXPECT_TRUE(Unmapped(mapping, Page));
             EXPECT_TRUE(Mapped(At(mapping, Page), length - Page));
         }},
        {"a read-only page mapped over it",
         [&](TMappingCache& cache, void* mapping) {
             EXPECT_EQ(cache.Map(At(mapping, 2 * Page), Page, PROT_READ,
                                 PrivateAnonymous | MAP_FIXED, -1, 0),
                       At(mapping, 2 * Page));
         }},
    };
    for (const TCase& each : cases) {
        TMappingCache cache(16 * length);
        void* const mapping = cache.Map(nullptr, length, ReadWrite, PrivateAnonymous, -1, 0);
        ASSERT_NE(mapping, MAP_FAILED);
        each.Change(cache, mapping);
        // The rest, unmapped piece by piece or whole as it was made: none of it is kept.
        EXPECT_EQ(cache.Unmap(mapping, length), 0) << each.Name;
        EXPECT_TRUE(Unmapped(mapping, length)) << each.Name;
        EXPECT_EQ(cache.KeptBytes(), 0u) << each.Name;
    }

    // Unmapped again while kept (a stale pointer): the kernel unmaps it, and the cache forgets
    // it rather than hand out an address the kernel may give someone else.
    TMappingCache cache(16 * length);
    void* const kept = cache.Map(nullptr, length, ReadWrite, PrivateAnonymous, -1, 0);
    ASSERT_EQ(cache.Unmap(kept, length), 0);
    ASSERT_EQ(cache.KeptBytes(), length);
    EXPECT_EQ(cache.Unmap(At(kept, Page), Page), 0);
    EXPECT_TRUE(Unmapped(kept, length));
    EXPECT_EQ(cache.KeptBytes(), 0u);

    // What the kernel refuses, it refuses through the cache as well.
    errno = 0;
    EXPECT_EQ(cache.Unmap(At(kept, 1), Page), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST(MappingCache, KeepsNoMoreThanItsLimit) {
    const std::size_t length = 16 * Page;
    TMappingCache cache(4 * length);
    std::vector<void*> mappings;
    for (int i = 0; i < 6; ++i) {
        mappings.push_back(cache.Map(nullptr, length, ReadWrite, PrivateAnonymous, -1, 0));
        ASSERT_NE(mappings.back(), MAP_FAILED);
    }
    for (void* mapping : mappings) {
        ASSERT_EQ(cache.Unmap(mapping, length), 0);
    }
    EXPECT_EQ(cache.KeptBytes(), 4 * length);
    EXPECT_EQ(std::count_if(mappings.begin(), mappings.end(),
                            [&](void* mapping) { return Unmapped(mapping, length); }),
              2);
}

// Threads that each hold a few mappings at a time, of a few sizes: every mapping comes zeroed,
// and none is handed to two threads at once (each thread's mark would be overwritten).
TEST(MappingCache, GivesEachThreadZeroedMappingsOfItsOwn) {
    TMappingCache cache(256 * Page);
    std::vector<std::thread> threads;
    std::vector<int> faults(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&cache, &faults, t] {
            const unsigned char mark = static_cast<unsigned char>(t + 1);
            std::vector<std::pair<void*, std::size_t>> held;
            for (int round = 0; round < 3000; ++round) {
                const std::size_t length = Page * (1 + static_cast<std::size_t>(round % 3) * 7);
                void* const mapping =
                    cache.Map(nullptr, length, ReadWrite, PrivateAnonymous, -1, 0);
                if (mapping == MAP_FAILED || !AllZero(mapping, length)) {
                    ++faults[t];
                    continue;
                }
                std::memset(mapping, mark, length);
                held.emplace_back(mapping, length);
                if (held.size() == 4 || round % 5 == 0) {
                    for (const auto& [address, size] : held) {
                        const auto* bytes = static_cast<const unsigned char*>(address);
                        if (std::any_of(bytes, bytes + size,
                                        [&](unsigned char byte) { return byte != mark; })) {
                            ++faults[t];
                        }
                        cache.Unmap(address, size);
                    }
                    held.clear();
                }
            }
            for (const auto& [address, size] : held) {
                cache.Unmap(address, size);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(faults, std::vector<int>(4, 0));
    EXPECT_LE(cache.KeptBytes(), 256 * Page);
}

} // namespace
} // namespace nuvro::test
