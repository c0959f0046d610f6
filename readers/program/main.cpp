// nuvro-company-reader: reads company databases for the launcher, one at a time, as asked
// through its standard input. It is the one process that loads the Firebird client, so that a
// database that crashes or hangs the engine takes only this process with it. What it does for
// each file is TCompanyFileReads (reading/company_file_read.h).

#include "client_library.h"
#include "company_file_read.h"
#include "company_reader.h"
#include "reader_end_request.h"
#include "reader_process_bounds.h"
#include "reader_process_set_up.h"
#include "reader_service.h"
#include "reader_streams.h"
#include "write_guard.h"

#include <clocale>
#include <functional>
#include <optional>

int main() {
    nuvro::HoldEndRequests();
    nuvro::BoundReaderProcess();
    // Forked while the program has one thread and has read nothing of its input.
    nuvro::StartReaderOpener();
    // A POSIX client reads a database's file name in the character set of the C locale's
    // LC_CTYPE, which is ASCII until the program sets one, so a name like "Padaria São João"
    // would fail to transliterate. File names are the folder's bytes, taken as UTF-8 like the
    // window takes them, whatever the user's locale. (On Windows the attach says the name is
    // UTF-8 and the C runtime knows no such locale: the call changes nothing there.)
    std::setlocale(LC_CTYPE, "C.UTF-8");
    // The CNPJ is formatted here with the short date's separator of the user's LC_TIME (LC_ALL,
    // LC_TIME or LANG), as the launcher's window would take it; a locale that is not installed
    // leaves "C" and its "/". (Windows asks the user's regional settings instead.)
    std::setlocale(LC_TIME, "");
    const nuvro::TReaderStreams streams = nuvro::TakeStandardStreams();
    nuvro::StartWriteGuard(streams.Out);
    // Declared before the client library so that it goes after it: the engine is shut down
    // before its lock folder is removed.
    nuvro::TReaderProcessSetUp process;
    // One client library for the reader's life, with the account the launcher sends once,
    // before the first read.
    std::optional<nuvro::TCompanyReader> reader;
    nuvro::TCompanyFileReads reads(
        [&](const std::string& path, std::optional<nuvro::TAttachRoute> route) {
            return reader->ReadCompany(path, route);
        },
        process.Steps());
    return nuvro::ServeCompanyReads(streams.In, streams.Out, [&](nuvro::TCredentials account) {
        reader.emplace(nuvro::DefaultClientLibraryFileName, std::move(account));
        return [&](const std::string& path, const std::function<void()>& waiting) {
            return reads.Read(path, waiting);
        };
    });
}
