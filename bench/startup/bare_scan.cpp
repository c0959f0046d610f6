// The yardstick for the launcher's reading of the data folder: one process that loads the
// Firebird client at the first file, as the launcher does, and for every "*.Nuvro" file of a
// folder attaches, prepares the company query, executes it, fetches one row and detaches,
// with nothing around the client's own calls. With --reader-settings, every attach carries the
// per-attach configuration the company reader gives the embedded engine (its page cache), so
// that the gain of those settings and that of running several readers show apart. With
// --side-by-side N, N processes forked from this one share the files (the k-th takes every N-th
// file from the k-th on) and this one waits for them all: what N readers could do on this
// machine if they cost nothing around the reads, the ceiling for the launcher's readers.
//
// usage: bare_scan [--reader-settings] [--side-by-side N] FOLDER

#include "attach_route.h"
#include "bare_read.h"
#include "client_library.h"
#include "company_reader.h"
#include "peak_memory.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace nuvro;

struct TDirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};

struct TOptions {
    bool ReaderSettings = false;
    int Processes = 1;
    std::string Folder;
};

std::optional<TOptions> ParseOptions(int argc, char* argv[]) {
    TOptions options;
    int i = 1;
    for (; i < argc - 1; ++i) {
        const std::string_view option = argv[i];
        if (option == "--reader-settings") {
            options.ReaderSettings = true;
        } else if (option == "--side-by-side" && i + 1 < argc - 1) {
            options.Processes = std::atoi(argv[++i]);
            if (options.Processes < 1) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    if (i != argc - 1) {
        return std::nullopt;
    }
    options.Folder = std::string(argv[i]) + "/";
    return options;
}

std::vector<std::string> CompanyFiles(const std::string& folder) {
    const std::unique_ptr<DIR, TDirectoryCloser> directory(opendir(folder.c_str()));
    if (!directory) {
        throw std::runtime_error("cannot open " + folder);
    }
    std::vector<std::string> files;
    while (const dirent* entry = readdir(directory.get())) {
        const std::string_view name = entry->d_name;
        if (name.size() > 6 && name.substr(name.size() - 6) == ".Nuvro") {
            files.push_back(folder + std::string(name));
        }
    }
    return files;
}

// Reads every processes-th file from the first-th on; the client loads at the first of them.
void ReadShare(const std::vector<std::string>& files, std::size_t first, std::size_t processes,
               std::string_view configuration) {
    std::optional<TClientLibrary> client;
    for (std::size_t i = first; i < files.size(); i += processes) {
        if (!client) {
            client.emplace();
        }
        // The launcher's default account: the embedded engine lets the files' owner in with it.
        BareReadFirstRow(*client, files[i], "sysdba", "", CompanyQuery, configuration);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    const std::optional<TOptions> options = ParseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: bare_scan [--reader-settings] [--side-by-side N] FOLDER\n");
        return 2;
    }
    const std::string_view configuration = options->ReaderSettings
                                               ? AttachConfiguration(TAttachRoute::EmbeddedEngine)
                                               : std::string_view();
    try {
        const std::vector<std::string> files = CompanyFiles(options->Folder);
        if (options->Processes == 1) {
            ReadShare(files, 0, 1, configuration);
            std::printf("%zu\n", files.size());
            ReportPeakMemory();
            return 0;
        }
        const auto processes = static_cast<std::size_t>(options->Processes);
        // Each its own engine lock folder, as each company reader has: engines that share one
        // contend for its files.
        std::vector<std::filesystem::path> lockFolders;
        for (std::size_t k = 0; k < processes; ++k) {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "bare-scan-locks.XXXXXX").string();
            if (mkdtemp(pattern.data()) == nullptr) {
                throw std::runtime_error("cannot make a lock folder");
            }
            lockFolders.emplace_back(pattern);
        }
        for (std::size_t k = 0; k < processes; ++k) {
            const pid_t child = fork();
            if (child < 0) {
                throw std::runtime_error("cannot fork");
            }
            if (child == 0) {
                setenv("FIREBIRD_LOCK", lockFolders[k].c_str(), 1);
                try {
                    ReadShare(files, k, processes, configuration);
                } catch (const std::exception& error) {
                    std::fprintf(stderr, "bare_scan: %s\n", error.what());
                    _exit(1);
                }
                ReportPeakMemory();
                _exit(0);
            }
        }
        bool failed = false;
        for (int status = 0; wait(&status) > 0;) {
            failed = failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
        }
        for (const std::filesystem::path& folder : lockFolders) {
            std::filesystem::remove_all(folder);
        }
        if (failed) {
            return 1;
        }
        std::printf("%zu\n", files.size());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bare_scan: %s\n", error.what());
        return 1;
    }
    return 0;
}
