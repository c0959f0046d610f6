#pragma once
// A library preloaded into the programs a test starts meanwhile (POSIX): code that stands for
// what a crafted file got a reader to run.

#include "environment_variable.h"

#include <cstdlib>
#include <string>

namespace nuvro::test {

class TPreloadedLibrary {
public:
    explicit TPreloadedLibrary(const char* library) : preload_("LD_PRELOAD", library) {}

private:
    // A reader built with AddressSanitizer refuses to start when a preloaded library comes
    // before its runtime; the libraries preloaded here intercept nothing the sanitizer does.
    static std::string SanitizerOptions() {
        const char* options = std::getenv("ASAN_OPTIONS");
        return (options != nullptr && *options != '\0' ? std::string(options) + ":"
                                                       : std::string()) +
               "verify_asan_link_order=0";
    }

    const std::string sanitizerOptions_ = SanitizerOptions();
    const TEnvironmentVariable sanitizer_{"ASAN_OPTIONS", sanitizerOptions_.c_str()};
    const TEnvironmentVariable preload_;
};

} // namespace nuvro::test
