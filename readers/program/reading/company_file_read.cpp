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
    // The file is judged before each try: a file another program holds can be rewritten
    // while the read waits for it, and what the engine then opens is what was judged last.
    const auto judgedRead = [&](std::optional<TAttachRoute> route) {
        const TCheckedDatabaseFile checked = CheckDatabaseFile(path);
        steps_.GuardWrites(path, checked.File ? &*checked.File : nullptr);
        // The engine would take what memory it can for the file's page cache and then read it
        // or not depending on what this reader did before (reader_memory.h).
        const auto cache = checked.Header ? PageCacheRequestOf(*checked.Header) : std::nullopt;
        if (cache && !PageCacheFits(cache->Pages)) {
            throw std::runtime_error(OutOfMemoryMessage(path));
        }
        steps_.AllowMemory(cache ? PageCacheReservation(cache->Pages, cache->PageSize) : 0);
        return read_(path, route);
    };
    try {
        return ReadWaitingForHeldFile(judgedRead, waiting);
    } catch (const std::exception& error) {
        // The engine's own message for it names no file.
        if (RanOutOfMemory(error)) {
            throw std::runtime_error(OutOfMemoryMessage(path));
        }
        throw;
    }
}

} // namespace nuvro
