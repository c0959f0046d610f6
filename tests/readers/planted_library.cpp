// A shared library that, when loaded, appends a line to the file NUVRO_PLANTED_LIBRARY_MARK
// names: planted where a crafted database's header points the engine, it shows whether the
// engine ran its code.

#include <cstdio>
#include <cstdlib>

namespace {

struct TMarkWhenLoaded {
    TMarkWhenLoaded() {
        if (const char* mark = std::getenv("NUVRO_PLANTED_LIBRARY_MARK")) {
            if (std::FILE* file = std::fopen(mark, "a")) {
                std::fputs("loaded\n", file);
                std::fclose(file);
            }
        }
    }
} markWhenLoaded;

} // namespace
