#pragma once
// What a reader does for each company file it is asked to read, in order: the set-up of its
// process at the first file, the checks of the file before the engine sees it, the guard on the
// engine's writes, the memory the file's page cache may take, the read itself (waiting for a
// file another program holds) and the message of a read that ran out of memory. The steps that
// act on the whole process come in from outside, so that the sequence also runs in a test.

#include "attach_route.h"
#include "database_file.h"
#include "empresa.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace nuvro {

// The steps that act on the reader's whole process around its reads.
struct TReaderProcessSteps {
    // At the first file, before the client library loads (the folder of firstPath is the data
    // folder). An exception fails that read with its message, and the next read runs it again.
    std::function<void(const std::string& firstPath)> SetUp;
    // Before the engine sees the file at path, which the checks opened and judged as file (none
    // when they could not open it): from then on the engine opens that very file by the
    // database's name, and writes only it and the database's own files (write_guard.h).
    std::function<void(const std::string& path, const TDatabaseFile* file)> GuardWrites;
    // Before the engine sees a file: the process's memory bound counts reservation bytes of a
    // page cache beyond what it holds (reader_memory.h).
    std::function<void(std::uint64_t reservation)> AllowMemory;
};

// Reads the company record of the file at path by the route given (the database layer's choice
// when none is).
using TCompanyRecordRead =
    std::function<TEmpresa(const std::string& path, std::optional<TAttachRoute> route)>;

// The reads of one reader, one file after the other.
class TCompanyFileReads {
public:
    TCompanyFileReads(TCompanyRecordRead read, TReaderProcessSteps steps);

    // Reads the file at path; waiting() is called when the read waits for the file, which
    // another program holds. Every try at the engine (a held file is tried again) checks and
    // guards the file anew: it may have changed while it was waited for. Throws std::runtime_error
    // with the exact message of a file that fails its checks or whose page cache does not fit the
    // reader's memory (then before the engine is asked), and the read's own failure otherwise, a
    // read that ran out of memory naming the file.
    TEmpresa Read(const std::string& path, const std::function<void()>& waiting);

private:
    TCompanyRecordRead read_;
    TReaderProcessSteps steps_;
    bool setUp_ = false;
};

} // namespace nuvro
