// 200 company files that a Firebird server owns, read by an ordinary account through the
// server (tests/support/firebird-test-server), as the launcher reads them: through its reader
// programs (the scan), and in one process through the database layer (the company reader);
// against the bare attach/prepare/execute/fetch/detach loop through the server, given the same
// per-attach configuration, and that loop with the client's default providers (the engine
// tried first, as before the reader chose the server for such files). The variants run in
// turn, round after round; the median and the fastest round of each are reported.
//
// usage (as root; scripts/setup installs the server): server_bench [ROUNDS] [FILES]

#include "account_process.h"
#include "attach_route.h"
#include "bare_read.h"
#include "client_library.h"
#include "company_database.h"
#include "company_reader.h"
#include "company_scan.h"
#include "folder_search.h"
#include "idle_client.h"
#include "private_engine_locks.h"
#include "scan_to_the_end.h"
#include "temporary_folder.h"
#include "test_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace nuvro;
using namespace nuvro::test;

const std::string Password = "bench server pass";
const TCredentials Credentials{"SYSDBA", Password};

struct TVariant {
    const char* Name;
    std::function<std::size_t(const std::vector<std::string>&)> Read; // returns the files read
    // The folder it reads instead of the server's 200 files (its own files), when not empty.
    std::string Folder;
};

// A scan of folder through two readers, as the launcher runs it; the companies listed.
std::size_t ScanThroughReaders(const std::string& folder) {
    TScanSettings settings;
    settings.ReaderProgram = NUVRO_COMPANY_READER;
    settings.ReaderCount = 2;
    settings.Credentials = [] { return Credentials; };
    const TScanOutcome outcome = ScanToTheEnd(std::move(settings), CompanyFilePaths(folder), {},
                                              std::chrono::milliseconds(20));
    if (outcome.Failure) {
        throw std::runtime_error(*outcome.Failure);
    }
    return outcome.Companies.size();
}

// The bare loop, with configuration as the client's per-attach configuration (empty: the
// client's default providers).
std::function<std::size_t(const std::vector<std::string>&)>
BareLoop(std::string_view configuration) {
    return [configuration](const std::vector<std::string>& files) {
        TClientLibrary client;
        for (const std::string& file : files) {
            BareReadFirstRow(client, file, Credentials.DatabaseUserName, Password, CompanyQuery,
                             configuration);
        }
        return files.size();
    };
}

// An office's day: the business application holds one company open through the server while
// the launcher starts. An account in the server's group (its engine may open the files) meets
// the held file; one outside reads every file through the server.
std::vector<TVariant> Variants(const std::string& folder, const std::string& memberFolder,
                               const std::string& outsiderFolder) {
    return {
        {"scan through 2 readers",
         [folder](const std::vector<std::string>&) { return ScanThroughReaders(folder); },
         {}},
        {"one held: in server's group",
         [memberFolder](const std::vector<std::string>&) {
             return ScanThroughReaders(memberFolder);
         },
         memberFolder},
        {"one held: outside the group",
         [outsiderFolder](const std::vector<std::string>&) {
             return ScanThroughReaders(outsiderFolder);
         },
         outsiderFolder},
        {"company reader, one process",
         [](const std::vector<std::string>& files) {
             TCompanyReader reader(DefaultClientLibraryFileName, Credentials);
             for (const std::string& file : files) {
                 reader.ReadCompany(file);
             }
             return files.size();
         },
         {}},
        {"bare loop, loopback only", BareLoop(AttachConfiguration(TAttachRoute::LocalServer)), {}},
        {"bare loop, default providers", BareLoop({}), {}},
    };
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const int count = argc > 2 ? std::atoi(argv[2]) : 200;
    try {
        TPrivateEngineLocks locks;
        TTestServer server(Password);
        TTemporaryFolder root;
        const fs::path folder = root.Path() / "Dados";
        fs::create_directory(folder);
        const fs::path sample = root.Path() / "sample.fdb";
        MakeCompanyDatabase(sample, {"--name", "Padaria São João", "--id", "11222333000181"});
        for (int i = 0; i < count; ++i) {
            const fs::path file = folder / ("Empresa" + std::to_string(i) + ".Nuvro");
            fs::copy_file(sample, file);
            TTestServer::GiveToServer(file.string());
        }
        const std::string folderText = folder.string() + "/";

        // 21 companies each, one held through the server; the account may open the member's
        // files itself, as a member of the server's group may, and not the outsider's.
        std::vector<std::unique_ptr<TIdleClient>> holders;
        const auto heldFolder = [&](const char* name, fs::perms others) {
            const fs::path heldFiles = root.Path() / name;
            fs::create_directory(heldFiles);
            for (int i = 0; i < 21; ++i) {
                const fs::path file = heldFiles / ("Empresa" + std::to_string(i) + ".Nuvro");
                fs::copy_file(sample, file);
                TTestServer::GiveToServer(file.string());
                fs::permissions(file, others, fs::perm_options::add);
            }
            holders.push_back(std::make_unique<TIdleClient>(
                "127.0.0.1:" + (heldFiles / "Empresa0.Nuvro").string(), Password));
            return heldFiles.string() + "/";
        };
        const std::string memberFolder =
            heldFolder("member", fs::perms::others_read | fs::perms::others_write);
        const std::string outsiderFolder = heldFolder("outsider", fs::perms::none);

        TAccountProcess bench(OrdinaryTestAccount, [&](const TAccountProcess::TReport& report) {
            const std::vector<std::string> files = CompanyFilePaths(folderText);
            const std::vector<TVariant> variants =
                Variants(folderText, memberFolder, outsiderFolder);
            // One untimed round, so that every variant meets warm caches.
            for (const TVariant& variant : variants) {
                variant.Read(files);
            }
            for (int round = 0; round < rounds; ++round) {
                for (const TVariant& variant : variants) {
                    const std::size_t expected = variant.Folder.empty()
                                                     ? files.size()
                                                     : CompanyFilePaths(variant.Folder).size();
                    const auto start = std::chrono::steady_clock::now();
                    const std::size_t read = variant.Read(files);
                    const double seconds =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                            .count();
                    if (read != expected) {
                        throw std::runtime_error(std::string(variant.Name) + " missed files");
                    }
                    report(std::string(variant.Name) + "\t" + std::to_string(seconds) + "\t" +
                           std::to_string(read));
                }
            }
        });
        std::map<std::string, std::vector<double>> times;
        std::map<std::string, double> filesRead;
        std::vector<std::string> order;
        while (const auto message = bench.NextMessage()) {
            const std::size_t tab = message->find('\t');
            if (tab == std::string::npos) {
                std::fprintf(stderr, "server_bench: %s\n", message->c_str());
                return 1;
            }
            const std::string name = message->substr(0, tab);
            if (times.find(name) == times.end()) {
                order.push_back(name);
            }
            const std::size_t secondTab = message->find('\t', tab + 1);
            times[name].push_back(std::stod(message->substr(tab + 1, secondTab - tab - 1)));
            filesRead[name] = std::stod(message->substr(secondTab + 1));
        }
        bench.Wait();
        std::printf("%d files through the server, %d rounds (ms per round; per file)\n", count,
                    rounds);
        for (const std::string& name : order) {
            std::vector<double> values = times[name];
            std::sort(values.begin(), values.end());
            const double median = values[values.size() / 2];
            std::printf("  %-30s median %7.0f (%.2f)   fastest %7.0f (%.2f)\n", name.c_str(),
                        median * 1000, median * 1000 / filesRead[name], values.front() * 1000,
                        values.front() * 1000 / filesRead[name]);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "server_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
