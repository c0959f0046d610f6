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
#include "private_engine_locks.h"
#include "temporary_folder.h"
#include "test_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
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
};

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

std::vector<TVariant> Variants(const std::string& folder) {
    return {
        {"scan through 2 readers",
         [folder](const std::vector<std::string>&) {
             TScanSettings settings;
             settings.ReaderProgram = NUVRO_COMPANY_READER;
             settings.ReaderCount = 2;
             settings.Credentials = [] { return Credentials; };
             TCompanyScan scan(std::move(settings), CompanyFilePaths(folder));
             while (!scan.Advance(std::chrono::milliseconds(20))) {
             }
             const TScanOutcome outcome = scan.TakeOutcome();
             if (outcome.Failure) {
                 throw std::runtime_error(*outcome.Failure);
             }
             return outcome.Companies.size();
         }},
        {"company reader, one process",
         [](const std::vector<std::string>& files) {
             TCompanyReader reader(DefaultClientLibraryFileName, Credentials);
             for (const std::string& file : files) {
                 reader.ReadCompany(file);
             }
             return files.size();
         }},
        {"bare loop, loopback only", BareLoop(AttachConfiguration(TAttachRoute::LocalServer))},
        {"bare loop, default providers", BareLoop({})},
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

        TAccountProcess bench(OrdinaryTestAccount, [&](const TAccountProcess::TReport& report) {
            const std::vector<std::string> files = CompanyFilePaths(folderText);
            const std::vector<TVariant> variants = Variants(folderText);
            // One untimed round, so that every variant meets warm caches.
            for (const TVariant& variant : variants) {
                variant.Read(files);
            }
            for (int round = 0; round < rounds; ++round) {
                for (const TVariant& variant : variants) {
                    const auto start = std::chrono::steady_clock::now();
                    const std::size_t read = variant.Read(files);
                    const double seconds =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                            .count();
                    if (read != files.size()) {
                        throw std::runtime_error(std::string(variant.Name) + " missed files");
                    }
                    report(std::string(variant.Name) + "\t" + std::to_string(seconds));
                }
            }
        });
        std::map<std::string, std::vector<double>> times;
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
            times[name].push_back(std::stod(message->substr(tab + 1)));
        }
        bench.Wait();
        std::printf("%d files through the server, %d rounds (ms per round; per file)\n", count,
                    rounds);
        for (const std::string& name : order) {
            std::vector<double> values = times[name];
            std::sort(values.begin(), values.end());
            const double median = values[values.size() / 2];
            std::printf("  %-30s median %7.0f (%.2f)   fastest %7.0f (%.2f)\n", name.c_str(),
                        median * 1000, median * 1000 / count, values.front() * 1000,
                        values.front() * 1000 / count);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "server_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
