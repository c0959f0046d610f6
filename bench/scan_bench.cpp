// The scan of a data folder of company databases against a bare loop that only attaches,
// prepares, executes, fetches one row and detaches through the same client library. The
// difference is what the launcher's own layer costs per file.

#include "bare_read.h"
#include "client_library.h"
#include "company_reader.h"
#include "one_by_one_scan.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace nuvro;

const TCredentials Credentials{"SYSDBA", "masterkey"};

// A data folder of count copies of one sample database, made once per count and removed when
// the program ends.
class TSampleFolders {
public:
    TSampleFolders() {
        std::string pattern = (fs::temp_directory_path() / "nuvro-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        root_ = pattern;
        const std::string command = NUVRO_SOURCE_DIR "/scripts/make-company-db --name 'Padaria "
                                                     "São João' --id 11222333000181 '" +
                                    (root_ / "sample.fdb").string() + "'";
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("cannot make the sample database");
        }
    }
    ~TSampleFolders() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    std::string Folder(int count) {
        const fs::path folder = root_ / std::to_string(count);
        if (!fs::exists(folder)) {
            fs::create_directory(folder);
            for (int i = 0; i < count; ++i) {
                fs::copy_file(root_ / "sample.fdb",
                              folder / ("Empresa" + std::to_string(i) + ".Nuvro"));
            }
        }
        return folder.string() + "/";
    }

private:
    fs::path root_;
};

TSampleFolders& Samples() {
    static TSampleFolders samples;
    return samples;
}

// One file the plainest way the client allows.
void BareRead(TClientLibrary& client, const std::string& path) {
    BareReadFirstRow(client, path, Credentials.DatabaseUserName, Credentials.DatabasePassword,
                     CompanyQuery);
}

std::vector<std::string> FilesOf(const std::string& folder) {
    std::vector<std::string> files;
    DIR* directory = opendir(folder.c_str());
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name.size() > 6 && name.substr(name.size() - 6) == ".Nuvro") {
            files.push_back(folder + name);
        }
    }
    closedir(directory);
    return files;
}

void PerFile(benchmark::State& state) {
    state.counters["per_file"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void Scan(benchmark::State& state) {
    const std::string folder = Samples().Folder(static_cast<int>(state.range(0)));
    TCompanyReader reader("libfbclient.so.2", Credentials);
    for (auto _ : state) {
        std::vector<std::pair<std::string, TEmpresa>> entries;
        ScanCompanies(
            folder, [&](const std::string& path) { return reader.ReadCompany(path); },
            [&](std::string text, TEmpresa company) {
                entries.emplace_back(std::move(text), std::move(company));
            });
        if (entries.size() != static_cast<std::size_t>(state.range(0))) {
            state.SkipWithError("the scan missed files");
        }
        benchmark::DoNotOptimize(entries.data());
    }
    PerFile(state);
}

void BareLoop(benchmark::State& state) {
    const std::string folder = Samples().Folder(static_cast<int>(state.range(0)));
    const std::vector<std::string> files = FilesOf(folder);
    TClientLibrary client("libfbclient.so.2");
    for (auto _ : state) {
        for (const std::string& file : files) {
            BareRead(client, file);
        }
    }
    PerFile(state);
}

// The machine may be shared, so each case is repeated and the least wall time, the run least
// disturbed by others, is the figure compared; median and mean come along.
void Repeated(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(50)
        ->Arg(200)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0)
        ->UseRealTime()
        ->Repetitions(7)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double>& values) {
            return *std::min_element(values.begin(), values.end());
        });
}

BENCHMARK(BareLoop)->Apply(Repeated);
BENCHMARK(Scan)->Apply(Repeated);

} // namespace

// The folders are made and read once before any timing, so neither side pays for copying
// files or for a cold file cache.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TClientLibrary client("libfbclient.so.2");
    for (const int count : {50, 200}) {
        for (const std::string& file : FilesOf(Samples().Folder(count))) {
            BareRead(client, file);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
