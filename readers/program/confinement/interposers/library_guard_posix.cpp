// The program's own dlopen and dlerror. Exported by the program (library_guard.list), they come
// before the C library's for every library it loads: the Firebird client, the engine and the
// plugins the engine loads by names joined to its plugins folder, which a company file can
// choose. The program's own loads (it loads one library itself, the client) go to the loader
// as they are, and the client's folders become the engine's; every other load is judged on the
// file its name leads to (library_judgement.h) and, when allowed, loaded by a path through
// allowed folders only, which whoever writes the data folder cannot write, so no rename or link
// made after the judgement changes what loads. A refused load fails as a missing library does:
// dlopen gives nothing and dlerror says why.

#include "library_guard.h"
#include "library_judgement.h"

#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <link.h>
#include <mutex>
#include <optional>
#include <vector>

namespace {

namespace fs = std::filesystem;

using TDlopen = void* (*)(const char*, int);
using TDlerror = char* (*)();

// The next definitions after the program's: the C library's, or a sanitizer's in between.
TDlopen NextDlopen() {
    static const auto next = reinterpret_cast<TDlopen>(dlsym(RTLD_NEXT, "dlopen"));
    return next;
}

TDlerror NextDlerror() {
    static const auto next = reinterpret_cast<TDlerror>(dlsym(RTLD_NEXT, "dlerror"));
    return next;
}

// What the judgements take, for the whole process: the symbols are the process's, and every
// thread of the engine comes through them. Made at the first use, as libraries loaded before
// main may call dlopen, and never destroyed, as the engine's threads may still load while the
// program exits.
struct TGuard {
    std::mutex Lock;
    std::vector<fs::path> EngineFolders;
    std::vector<fs::path> DataFolders;
    // Made at the first judgement after a change.
    std::optional<nuvro::TLibraryFolders> Folders;
};

TGuard& Guard() {
    static TGuard& guard = *new TGuard;
    return guard;
}

// The refusal that dlerror gives next, in the thread that was refused.
thread_local std::string refusal;
thread_local bool refusalPending = false;

// The folders the loader itself searches for a name without a "/" that the program loads:
// its RPATH, LD_LIBRARY_PATH, its RUNPATH, the system's default folders.
std::vector<fs::path> LoaderSearchFolders() {
    std::vector<fs::path> folders;
    void* const program = NextDlopen()(nullptr, RTLD_LAZY);
    Dl_serinfo size{};
    if (program == nullptr || dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0) {
        return folders;
    }
    std::vector<std::max_align_t> buffer(size.dls_size / sizeof(std::max_align_t) + 1);
    auto* const info = reinterpret_cast<Dl_serinfo*>(buffer.data());
    *info = size;
    if (dlinfo(program, RTLD_DI_SERINFO, info) == 0) {
        for (unsigned i = 0; i < info->dls_cnt; ++i) {
            folders.emplace_back(info->dls_serpath[i].dls_name);
        }
    }
    return folders;
}

nuvro::TLibraryFolders FoldersOf(const TGuard& guard) {
    std::vector<fs::path> allowed = nuvro::SystemLibraryFolders();
    allowed.insert(allowed.end(), guard.EngineFolders.begin(), guard.EngineFolders.end());
    std::vector<fs::path> search = LoaderSearchFolders();
    search.insert(search.end(), guard.EngineFolders.begin(), guard.EngineFolders.end());
    return nuvro::MakeLibraryFolders(allowed, guard.DataFolders, std::move(search));
}

nuvro::TLibraryJudgement Judge(const char* file) {
    TGuard& guard = Guard();
    const std::lock_guard lock(guard.Lock);
    if (!guard.Folders) {
        guard.Folders = FoldersOf(guard);
    }
    return nuvro::JudgeLibrary(file, *guard.Folders);
}

// The engine's folders, from where the library the program loaded really is.
void TakeEngineFoldersOf(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
        return;
    }
    std::error_code error;
    const fs::path real = fs::canonical(map->l_name, error);
    if (error) {
        return;
    }
    const char* const root = std::getenv("FIREBIRD");
    TGuard& guard = Guard();
    const std::lock_guard lock(guard.Lock);
    for (fs::path& folder : nuvro::EngineLibraryFolders(real, root != nullptr ? root : "")) {
        guard.EngineFolders.push_back(std::move(folder));
    }
    guard.Folders.reset();
}

bool CalledByProgram(const void* caller) {
    static const char here = 0;
    Dl_info program{};
    Dl_info from{};
    return dladdr(&here, &program) != 0 && dladdr(caller, &from) != 0 &&
           program.dli_fbase == from.dli_fbase;
}

void* Refuse(std::string text) {
    NextDlerror()();
    refusal = std::move(text);
    refusalPending = true;
    return nullptr;
}

} // namespace

namespace nuvro {

std::string KeepLibrariesOutOf(const TReaderAllowance& allowance) {
    {
        TGuard& guard = Guard();
        const std::lock_guard lock(guard.Lock);
        guard.DataFolders.push_back(fs::absolute(allowance.DataFolder));
        guard.Folders.reset();
    }
    // The libraries reach the first dlopen of the process's scope: the program's, when it
    // exports it (library_guard.list).
    if (dlsym(RTLD_DEFAULT, "dlopen") != reinterpret_cast<void*>(&dlopen)) {
        return "shared libraries are not guarded (the program's dlopen is not exported)";
    }
    return {};
}

} // namespace nuvro

extern "C" {

void* dlopen(const char* file, int mode) noexcept {
    const void* const caller = __builtin_return_address(0);
    // The program itself, a name that loads nothing new, or the program's own name.
    if (file == nullptr || *file == '\0' || (mode & RTLD_NOLOAD) != 0) {
        return NextDlopen()(file, mode);
    }
    refusalPending = false;
    if (CalledByProgram(caller)) {
        void* const handle = NextDlopen()(file, mode);
        if (handle != nullptr) {
            TakeEngineFoldersOf(handle);
        }
        return handle;
    }
    std::string load;
    try {
        nuvro::TLibraryJudgement judgement = Judge(file);
        if (!judgement.Refusal.empty()) {
            return Refuse(std::move(judgement.Refusal));
        }
        load = judgement.LoadPath.string();
    } catch (const std::exception& error) {
        return Refuse(std::string(file) + ": not loaded: " + error.what());
    }
    return NextDlopen()(load.c_str(), mode);
}

char* dlerror() noexcept {
    if (refusalPending) {
        refusalPending = false;
        return refusal.data();
    }
    return NextDlerror()();
}

} // extern "C"
