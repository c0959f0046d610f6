#pragma once
// Which shared library a reader may load (Linux): the file a name leads to, judged on where that
// file really is, never on the name. Used by the reader's dlopen (library_guard_posix.cpp).

#include <filesystem>
#include <string>
#include <vector>

namespace nuvro {

// The folders a decision takes, each as its real path (folders that do not exist, and "/",
// left out).
struct TLibraryFolders {
    // Libraries load only from beneath these: folders that whoever can write the data folder
    // cannot write (the system's library folders, the engine's own).
    std::vector<std::filesystem::path> Allowed;
    // Nothing loads from beneath these, even beneath an allowed folder: the data folder.
    std::vector<std::filesystem::path> Refused;
    // Where a name without a "/" is looked for, in this order, as given (the loader's own list
    // for the program: a relative entry is taken from the current folder).
    std::vector<std::filesystem::path> Search;
};

// Takes the real paths of allowed and refused, and search as it is.
TLibraryFolders MakeLibraryFolders(const std::vector<std::filesystem::path>& allowed,
                                   const std::vector<std::filesystem::path>& refused,
                                   std::vector<std::filesystem::path> search);

// The system's library folders: /lib, /lib32, /lib64, /libx32 and the same beneath /usr (their
// multiarch folders, /usr/lib/x86_64-linux-gnu, are inside them).
std::vector<std::filesystem::path> SystemLibraryFolders();

// The engine's folders, from the real path of the loaded client library: its own folder and,
// for the engine's root (firebirdRoot when it is absolute, else the folder above the client's,
// as a relocatable Firebird finds its root), the folders lib, plugins, intl and UDF of it.
std::vector<std::filesystem::path> EngineLibraryFolders(const std::filesystem::path& clientLibrary,
                                                        const std::string& firebirdRoot);

struct TLibraryJudgement {
    // The real path of the file name leads to.
    std::filesystem::path RealPath;
    // What to hand the loader for it, when it may be loaded: the real path of the folder that
    // holds the name's last entry, joined to that entry, when that folder is allowed (a library
    // keeps the name it was asked by, as the engine checks: "libicuuc.so.72", a link to
    // "libicuuc.so.72.1"); else the real path.
    std::filesystem::path LoadPath;
    // Why it may not be loaded, in the loader's manner ("NAME: ..."); empty when it may.
    std::string Refusal;
};

// Opens the file name leads to without reading it (a name with a "/" as it is, one without in
// the first folder of folders.Search that has it), takes its real path and that of its folder
// from the open descriptors (/proc/self/fd) and judges that: it must be a regular file beneath
// an allowed folder and beneath no refused one. A name that leads to no file is refused as the
// loader would put it.
TLibraryJudgement JudgeLibrary(const std::string& name, const TLibraryFolders& folders);

} // namespace nuvro
