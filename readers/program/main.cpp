// nuvro-company-reader: reads company databases for the launcher, one at a time, as asked
// through its standard input. It is the one process that loads the Firebird client, so that a
// database that crashes or hangs the engine takes only this process with it.

#include "client_library.h"
#include "company_reader.h"
#include "database_file_checks.h"
#include "engine_lock_folder.h"
#include "engine_site.h"
#include "held_file_read.h"
#include "library_guard.h"
#include "page_cache_request.h"
#include "reader_allowance.h"
#include "reader_confinement.h"
#include "reader_end_request.h"
#include "reader_memory.h"
#include "reader_service.h"
#include "reader_startup.h"
#include "reader_streams.h"
#include "write_guard.h"

#include <clocale>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>

int main() {
    nuvro::HoldEndRequests();
    nuvro::PrepareReaderProcess();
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
    // Made at the first read, before the client library loads (so that an error in making it
    // fails that read with its message), and removed after the engine is shut down.
    std::optional<nuvro::TEngineLockFolder> engineLocks;
    // One client library for the reader's life, with the account the launcher sends once,
    // before the first read.
    std::optional<nuvro::TCompanyReader> reader;
    return nuvro::ServeCompanyReads(streams.In, streams.Out, [&](nuvro::TCredentials account) {
        reader.emplace(nuvro::DefaultClientLibraryFileName, std::move(account));
        return [&](const std::string& path, const std::function<void()>& waiting) {
            if (!engineLocks) {
                const nuvro::TEngineSite site = nuvro::ReadEngineSite();
                engineLocks.emplace(site);
                if (const std::string unguarded = nuvro::KeepLibrariesOutOfFolderOf(path);
                    !unguarded.empty()) {
                    std::fprintf(stderr, "nuvro-company-reader: %s\n", unguarded.c_str());
                }
                // Forked while the reader has one thread and may still open any file.
                if (const std::string staysOpen = nuvro::StartOutsideOpener(path, site.ServerPort);
                    !staysOpen.empty()) {
                    std::fprintf(stderr, "nuvro-company-reader: %s\n", staysOpen.c_str());
                }
                // Before the client library loads: the engine's threads start confined.
                if (const std::string missing =
                        nuvro::ConfineReader(nuvro::ReaderAllowance(site, *engineLocks, path));
                    !missing.empty()) {
                    std::fprintf(stderr, "nuvro-company-reader: %s\n", missing.c_str());
                }
                nuvro::WatchForEndRequest();
            }
            const std::optional<nuvro::TDatabaseHeader> header = nuvro::CheckDatabaseFile(path);
            // From here the engine writes only this file and its own database files.
            nuvro::GuardWritesFor(path);
            // The engine would take what memory it can for the file's page cache and then
            // read it or not depending on what this reader did before (reader_memory.h).
            const auto cache = header ? nuvro::PageCacheRequestOf(*header) : std::nullopt;
            if (cache && !nuvro::PageCacheFits(cache->Pages)) {
                throw std::runtime_error(nuvro::OutOfMemoryMessage(path));
            }
            nuvro::AllowPageCacheReservation(
                cache ? nuvro::PageCacheReservation(cache->Pages, cache->PageSize) : 0);
            try {
                return nuvro::ReadWaitingForHeldFile(
                    [&](std::optional<nuvro::TAttachRoute> route) {
                        return reader->ReadCompany(path, route);
                    },
                    waiting);
            } catch (const std::exception& error) {
                // The engine's own message for it names no file.
                if (nuvro::RanOutOfMemory(error)) {
                    throw std::runtime_error(nuvro::OutOfMemoryMessage(path));
                }
                throw;
            }
        };
    });
}
