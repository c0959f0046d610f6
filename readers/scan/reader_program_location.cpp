/*
 * Checks the disk at each call, but returns the build-time path without checking that it exists.
 */
#include "reader_program_location.h"

namespace nuvro {

std::string CompanyReaderProgram() {
    const std::string beside = RunningExecutableFolder() + CompanyReaderFileName;
    if (IsFile(beside)) {
        return beside;
    }
    return std::string(NUVRO_LIBEXEC_DIR) + "/" + CompanyReaderFileName;
}

} // namespace nuvro
