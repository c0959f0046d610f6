// The yardstick for the launcher's reading of the data folder: one process that loads the
// Firebird client at the first file, as the launcher does, and for every "*.Nuvro" file of a
// folder attaches, prepares the company query, executes it, fetches one row and detaches,
// with nothing around the client's own calls. With --reader-settings, every attach carries the
// per-attach configuration the company reader gives the embedded engine (its page cache), so
// that the gain of those settings and that of running several readers show apart.
//
// usage: bare_scan [--reader-settings] FOLDER

#include "attach_route.h"
#include "bare_read.h"
#include "client_library.h"
#include "company_reader.h"
#include "peak_memory.h"

#include <cstdio>
#include <dirent.h>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace nuvro;

struct TDirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};

} // namespace

int main(int argc, char* argv[]) {
    const bool readerSettings = argc == 3 && std::string_view(argv[1]) == "--reader-settings";
    if (argc != 2 && !readerSettings) {
        std::fprintf(stderr, "usage: bare_scan [--reader-settings] FOLDER\n");
        return 2;
    }
    const std::string_view configuration =
        readerSettings ? AttachConfiguration(TAttachRoute::EmbeddedEngine) : std::string_view();
    try {
        const std::string folder = std::string(argv[argc - 1]) + "/";
        const std::unique_ptr<DIR, TDirectoryCloser> directory(opendir(folder.c_str()));
        if (!directory) {
            std::fprintf(stderr, "bare_scan: cannot open %s\n", folder.c_str());
            return 1;
        }
        std::optional<TClientLibrary> client;
        int count = 0;
        while (const dirent* entry = readdir(directory.get())) {
            const std::string_view name = entry->d_name;
            if (name.size() > 6 && name.substr(name.size() - 6) == ".Nuvro") {
                if (!client) {
                    client.emplace();
                }
                // The launcher's default account: the embedded engine lets the files' owner in
                // with it.
                BareReadFirstRow(*client, folder + std::string(name), "sysdba", "", CompanyQuery,
                                 configuration);
                ++count;
            }
        }
        std::printf("%d\n", count);
        ReportPeakMemory();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bare_scan: %s\n", error.what());
        return 1;
    }
    return 0;
}
