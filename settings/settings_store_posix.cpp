/*
 * Builds the paths of the settings files from the XDG environment variables and replaces such a
 * file in one step. The environment is read afresh at each call, with a default where it gives no
 * absolute folder. Writing goes through a temporary file beside the target: folders, group lookup,
 * content, group access, flush and rename, in that order, so readers meet the old file or the
 * complete new one.
 */
#include "file_descriptor_posix.h"
#include "settings_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace nuvro {

namespace {

constexpr const char* SettingsFileTail = "/Nuvro/Nuvro.ini";

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string HomeFolder() {
    std::string home = Environment("HOME");
    if (home.empty()) {
        // The account database stands in when HOME is unset or empty; the result stays empty if it
        // has no entry either.
        if (const passwd* account = getpwuid(getuid())) {
            home = account->pw_dir;
        }
    }
    return home;
}

// The system-wide folders, the most important first; relative entries are ignored.
std::vector<std::string> SystemConfigFolders() {
    std::vector<std::string> folders;
    const std::string list = Environment("XDG_CONFIG_DIRS");
    std::size_t start = 0;
    // The bound includes list.size(): "/a:/b" gives start 0, 3 and then 6, which ends the loop,
    // while an empty list gives one empty entry, which is dropped.
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string folder = list.substr(start, end - start);
        if (!folder.empty() && folder.front() == '/') {
            folders.push_back(folder);
        }
        start = end + 1;
    }
    if (folders.empty()) {
        folders.push_back("/etc/xdg");
    }
    return folders;
}

std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

void MakeFolders(const std::string& folder) {
    // Creates the levels from the top: "/a/b" makes "/a" and then, with no slash left, the whole
    // "/a/b". The search starts at 1 to pass over the root slash.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            throw std::runtime_error(SystemError("Cannot create the folder", part));
        }
        if (slash == std::string::npos) {
            return;
        }
    }
}

} // namespace

std::vector<std::string> CredentialsSettingsFiles() {
    std::vector<std::string> files;
    const std::vector<std::string> folders = SystemConfigFolders();
    // Later files override earlier ones, but the folders come most important first, hence the
    // reverse walk: "/a:/b" gives the file under /b, then /a, then the user's.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        files.push_back(*folder + SettingsFileTail);
    }
    files.push_back(UserSettingsFile());
    return files;
}

std::string SystemSettingsFile() {
    return SystemConfigFolders().front() + SettingsFileTail;
}

std::string UserSettingsFile() {
    std::string folder = Environment("XDG_CONFIG_HOME");
    if (folder.empty() || folder.front() != '/') {
        folder = HomeFolder() + "/.config";
    }
    return folder + SettingsFileTail;
}

std::string ProtectPassword(const std::string& password) {
    return password;
}

std::string UnprotectPassword(const std::string& stored, const std::string&) {
    return stored;
}

void WriteProtectedSettingsFile(const std::string& path, const std::string& text,
                                const std::string& group) {
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        MakeFolders(path.substr(0, slash));
    }
    gid_t groupId = static_cast<gid_t>(-1);
    if (!group.empty()) {
        // Looked up before the temporary file exists, so an unknown group leaves nothing behind to
        // remove.
        const struct group* entry = getgrnam(group.c_str());
        if (entry == nullptr) {
            throw std::runtime_error("There is no group " + group);
        }
        groupId = entry->gr_gid;
    }

    // mkstemp makes the file with mode 0600, so the password is never readable by others.
    std::string temporary = path + ".XXXXXX";
    // mkstemp writes the name it chose into temporary, which unlink and rename use below.
    TFileDescriptor file(mkstemp(temporary.data()));
    if (file.Get() < 0) {
        throw std::runtime_error(SystemError("Cannot write the settings file", path));
    }
    const auto fail = [&](const char* what) {
        // Built before unlink, which may change errno.
        const std::string message = SystemError(what, path);
        unlink(temporary.c_str());
        throw std::runtime_error(message);
    };
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = write(file.Get(), text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            fail("Cannot write the settings file");
        }
        written += static_cast<std::size_t>(count);
    }
    // The group is set before the mode widens to 0640; the other way round, the group the file was
    // created with could read the password for a moment. An owner of -1 leaves the owner
    // unchanged.
    if (!group.empty() && (fchown(file.Get(), static_cast<uid_t>(-1), groupId) != 0 ||
                           fchmod(file.Get(), 0640) != 0)) {
        fail("Cannot give the group access to the settings file");
    }
    // The content must reach storage before the rename puts it in place of the old file; close
    // counts too, as it may report a late write error.
    if (fsync(file.Get()) != 0 || close(file.Release()) != 0) {
        fail("Cannot write the settings file");
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        fail("Cannot replace the settings file");
    }
}

} // namespace nuvro
