// nuvro-company-reader: reads company databases for the launcher, one at a time, as asked
// through its standard input. It is the one process that loads the Firebird client, so that a
// database that crashes or hangs the engine takes only this process with it.

#include "client_library.h"
#include "company_reader.h"
#include "reader_service.h"
#include "reader_streams.h"

int main() {
    const nuvro::TReaderStreams streams = nuvro::TakeStandardStreams();
    // One client library for the reader's life. The launcher sends the account once, before
    // the first read; the reader takes it at its first read.
    nuvro::TCredentials account;
    nuvro::TCompanyReader reader(nuvro::DefaultClientLibraryFileName, [&] { return account; });
    return nuvro::ServeCompanyReads(
        streams.In, streams.Out,
        [&](const std::string& path, const nuvro::TCredentials& credentials) {
            account = credentials;
            return reader.ReadCompany(path);
        });
}
