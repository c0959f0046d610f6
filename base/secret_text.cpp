/*
 * Zeroes a buffer byte by byte through a pointer to volatile.
 */
#include "secret_text.h"

namespace nuvro {

void WipeBytes(char* bytes, std::size_t size) {
    volatile char* wiped = bytes;
    for (std::size_t i = 0; i < size; ++i) {
        wiped[i] = 0;
    }
}

} // namespace nuvro
