// The yardstick for the launcher's reading of the data folder: one process that loads the
// Firebird client at the first file, as the launcher does, and for every "*.Nuvro" file of a
// folder attaches, prepares the company query, executes it, fetches one row and detaches,
// with nothing around the client's own calls.
//
// usage: bare_scan FOLDER

#include "client_library.h"
#include "company_reader.h"
#include "firebird_api.h"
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

void ReadOne(const TFirebirdApi& api, const std::string& path) {
    ISC_STATUS_ARRAY status{};
    // The launcher's default account: the embedded engine lets the files' owner in with it.
    const std::string user = "sysdba";
    std::string dpb{isc_dpb_version1};
    dpb += static_cast<char>(isc_dpb_user_name);
    dpb += static_cast<char>(user.size());
    dpb += user;
    dpb += static_cast<char>(isc_dpb_password);
    dpb += static_cast<char>(0);
    isc_db_handle database = 0;
    api.attach_database(status, static_cast<short>(path.size()), path.c_str(), &database,
                        static_cast<short>(dpb.size()), dpb.data());
    api.Check(status);
    const char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                        isc_tpb_nowait};
    isc_tr_handle transaction = 0;
    api.start_transaction(status, &transaction, 1, &database,
                          static_cast<unsigned short>(sizeof tpb), tpb);
    api.Check(status);
    isc_stmt_handle statement = 0;
    api.dsql_allocate_statement(status, &database, &statement);
    api.Check(status);
    alignas(XSQLDA) char descriptorStorage[XSQLDA_LENGTH(2)] = {};
    auto* descriptor = reinterpret_cast<XSQLDA*>(descriptorStorage);
    descriptor->version = SQLDA_VERSION1;
    descriptor->sqln = 2;
    api.dsql_prepare(status, &transaction, &statement, 0, CompanyQuery, SqlDialect, descriptor);
    api.Check(status);
    char data[2][512];
    short nulls[2];
    for (int i = 0; i < 2; ++i) {
        descriptor->sqlvar[i].sqldata = data[i];
        descriptor->sqlvar[i].sqlind = &nulls[i];
    }
    api.dsql_execute(status, &transaction, &statement, SQLDA_VERSION1, nullptr);
    api.Check(status);
    api.dsql_fetch(status, &statement, SQLDA_VERSION1, descriptor);
    api.Check(status);
    api.dsql_free_statement(status, &statement, DSQL_drop);
    api.commit_transaction(status, &transaction);
    api.detach_database(status, &database);
}

struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare_scan FOLDER\n");
        return 2;
    }
    try {
        const std::string folder = std::string(argv[1]) + "/";
        const std::unique_ptr<DIR, DirectoryCloser> directory(opendir(folder.c_str()));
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
                ReadOne(client->Api(), folder + std::string(name));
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
