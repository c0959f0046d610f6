// When the scan starts its readers after the first: the estimate from the first reader's first
// two answers, case by case.

#include "company_scan.h"

#include <gtest/gtest.h>

namespace nuvro {
namespace {

using std::chrono::milliseconds;

TEST(ExtraReadersWorthIt, WhenTheReadsLeftOutlastOneMoreStart) {
    const struct {
        const char* name;
        milliseconds firstAnswer;
        milliseconds secondAnswer;
        std::size_t filesLeft;
        std::size_t readers;
        bool expected;
    } cases[] = {
        // A start of 200 ms, then 10 ms a file: 3 readers pay off from 61 files left.
        {"many files", milliseconds(210), milliseconds(220), 100, 3, true},
        {"a few files", milliseconds(210), milliseconds(220), 10, 3, false},
        {"just short of the start", milliseconds(210), milliseconds(220), 60, 3, false},
        {"just past the start", milliseconds(210), milliseconds(220), 61, 3, true},
        {"more readers ask for more files", milliseconds(210), milliseconds(220), 61, 4, false},
        // Two answers at once: the reads cost nothing next to a start.
        {"reads that cost nothing", milliseconds(300), milliseconds(300), 1000, 2, false},
        // The second read took longer than the start and the first read together.
        {"a read slower than the start", milliseconds(50), milliseconds(150), 1, 4, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtraReadersWorthIt(c.firstAnswer, c.secondAnswer, c.filesLeft, c.readers),
                  c.expected)
            << c.name;
    }
}

} // namespace
} // namespace nuvro
