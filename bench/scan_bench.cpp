// The scan of a data folder of company databases against a bare loop that only attaches,
// prepares, executes, fetches one row and detaches through the same client library. The
// difference is what the launcher's own layer costs per file.

#include "client_library.h"
#include "company_reader.h"
#include "firebird_api.h"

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

void Check(const TFirebirdApi& api, const ISC_STATUS* status) {
    api.Check(status);
}

// One file the plainest way the client allows.
void BareRead(const TFirebirdApi& api, const std::string& path) {
    ISC_STATUS_ARRAY status{};
    std::string dpb{isc_dpb_version1};
    dpb += static_cast<char>(isc_dpb_user_name);
    dpb += static_cast<char>(Credentials.DatabaseUserName.size());
    dpb += Credentials.DatabaseUserName;
    dpb += static_cast<char>(isc_dpb_password);
    dpb += static_cast<char>(Credentials.DatabasePassword.size());
    dpb += Credentials.DatabasePassword;
    isc_db_handle database = 0;
    api.attach_database(status, static_cast<short>(path.size()), path.c_str(), &database,
                        static_cast<short>(dpb.size()), dpb.data());
    Check(api, status);
    const char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                        isc_tpb_nowait};
    isc_tr_handle transaction = 0;
    api.start_transaction(status, &transaction, 1, &database,
                          static_cast<unsigned short>(sizeof tpb), tpb);
    Check(api, status);
    isc_stmt_handle statement = 0;
    api.dsql_allocate_statement(status, &database, &statement);
    Check(api, status);
    alignas(XSQLDA) char descriptorStorage[XSQLDA_LENGTH(2)] = {};
    auto* descriptor = reinterpret_cast<XSQLDA*>(descriptorStorage);
    descriptor->version = SQLDA_VERSION1;
    descriptor->sqln = 2;
    api.dsql_prepare(status, &transaction, &statement, 0, CompanyQuery, SqlDialect, descriptor);
    Check(api, status);
    char data[2][256];
    short nulls[2];
    for (int i = 0; i < 2; ++i) {
        descriptor->sqlvar[i].sqldata = data[i];
        descriptor->sqlvar[i].sqlind = &nulls[i];
    }
    api.dsql_execute(status, &transaction, &statement, SQLDA_VERSION1, nullptr);
    Check(api, status);
    benchmark::DoNotOptimize(api.dsql_fetch(status, &statement, SQLDA_VERSION1, descriptor));
    api.dsql_free_statement(status, &statement, DSQL_drop);
    api.commit_transaction(status, &transaction);
    api.detach_database(status, &database);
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
    TCompanyReader reader("libfbclient.so.2", [] { return Credentials; });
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
    const TFirebirdApi& api = client.Api();
    for (auto _ : state) {
        for (const std::string& file : files) {
            BareRead(api, file);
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
            BareRead(client.Api(), file);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
