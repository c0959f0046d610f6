#include "company_file_read.h"

#include "attach_route_choice.h"
#include "database_file_checks.h"
#include "page_cache_request.h"
#include "reader_memory.h"

#include <stdexcept>
#include <utility>

namespace nuvro {

TCompanyFileReads::TCompanyFileReads(TCompanyRecordRead read, TReaderProcessSteps steps)
    : read_(std::move(read)), steps_(std::move(steps)) {}

TEmpresa TCompanyFileReads::Read(const std::string& path, const std::function<void()>& waiting) {
    if (!setUp_) {
        steps_.SetUp(path);
        setUp_ = true;
    }
    const std::optional<TDatabaseHeader> header = CheckDatabaseFile(path);
    steps_.GuardWrites(path);
    // The engine would take what memory it can for the file's page cache and then read it or
    // not depending on what this reader did before (reader_memory.h).
    const auto cache = header ? PageCacheRequestOf(*header) : std::nullopt;
    if (cache && !PageCacheFits(cache->Pages)) {
        throw std::runtime_error(OutOfMemoryMessage(path));
    }
    steps_.AllowMemory(cache ? PageCacheReservation(cache->Pages, cache->PageSize) : 0);
    try {
        return ReadWaitingForHeldFile(
            [&](std::optional<TAttachRoute> route) { return read_(path, route); }, waiting);
    } catch (const std::exception& error) {
        // The engine's own message for it names no file.
        if (RanOutOfMemory(error)) {
            throw std::runtime_error(OutOfMemoryMessage(path));
        }
        throw;
    }
}

} // namespace nuvro
