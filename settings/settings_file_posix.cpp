#include "file_descriptor_posix.h"
#include "settings_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>

namespace nuvro {

namespace {

[[noreturn]] void ThrowSystemError(const std::string& path) {
    throw std::runtime_error("Cannot read the settings file " + path + ": " + std::strerror(errno));
}

[[noreturn]] void ThrowTooLarge(const std::string& path) {
    throw std::runtime_error("The settings file " + path + " is larger than " +
                             std::to_string(MaxSettingsFileMiB) + " MiB");
}

} // namespace

std::optional<TSettingsFileText> ReadSettingsFile(const std::string& path) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer that may never come.
    TFileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        ThrowSystemError(path);
    }
    // Type, size and permissions of the file actually opened, not of whatever the name points
    // to later.
    struct stat status {};
    if (fstat(file.Get(), &status) != 0) {
        ThrowSystemError(path);
    }
    if (!S_ISREG(status.st_mode)) {
        throw std::runtime_error("The settings file " + path + " is not a regular file");
    }
    if (status.st_size > static_cast<off_t>(MaxSettingsFileBytes)) {
        ThrowTooLarge(path);
    }
    TSettingsFileText result;
    result.OthersMayAccess = (status.st_mode & (S_IROTH | S_IWOTH)) != 0;
    // One byte more than the bound tells a file that grew since fstat from one that did not.
    result.Text.resize(MaxSettingsFileBytes + 1);
    std::size_t length = 0;
    while (length < result.Text.size()) {
        const ssize_t count =
            read(file.Get(), result.Text.data() + length, result.Text.size() - length);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            ThrowSystemError(path);
        }
        if (count == 0) {
            break;
        }
        length += static_cast<std::size_t>(count);
    }
    if (length > MaxSettingsFileBytes) {
        ThrowTooLarge(path);
    }
    result.Text.resize(length);
    return result;
}

} // namespace nuvro
